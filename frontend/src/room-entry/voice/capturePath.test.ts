import { describe, expect, it, vi } from 'vitest';
import { CAPTURE_PROCESSOR_SOURCE, loadCaptureProcessor } from './capturePath';

describe('capture processor', () => {
  it('is loaded from an in-memory module address that is released after loading, also on failure', async () => {
    const create = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:capture-1');
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const loaded: string[] = [];
    const context = { audioWorklet: { addModule: async (url: string) => void loaded.push(url) } };
    await loadCaptureProcessor(context as unknown as BaseAudioContext);
    expect(loaded).toEqual(['blob:capture-1']);
    expect(revoke).toHaveBeenCalledWith('blob:capture-1');
    const blob = create.mock.calls[0][0] as Blob;
    expect(await blob.text()).toBe(CAPTURE_PROCESSOR_SOURCE);

    const failing = { audioWorklet: { addModule: async () => Promise.reject(new Error('no worklet')) } };
    await expect(loadCaptureProcessor(failing as unknown as BaseAudioContext)).rejects.toThrow('no worklet');
    expect(revoke).toHaveBeenCalledTimes(2);
  });

  it('registers as "capture" and posts a copy of the first channel of its first input', () => {
    const registered = new Map<
      string,
      new () => { port: { postMessage(m: unknown): void }; process(i: Float32Array[][]): boolean }
    >();
    class AudioWorkletProcessor {
      port = { postMessage: vi.fn() };
    }
    new Function('AudioWorkletProcessor', 'registerProcessor', CAPTURE_PROCESSOR_SOURCE)(
      AudioWorkletProcessor,
      (name: string, processor: never) => registered.set(name, processor),
    );
    const Capture = registered.get('capture')!;
    expect(Capture.name).toBe('Capture');
    const node = new Capture();
    const left = Float32Array.from([0.1, -0.2]);
    expect(node.process([[left, Float32Array.from([9, 9])]])).toBe(true);
    expect(node.process([[]])).toBe(true);
    expect(node.process([])).toBe(true);
    const posted = (node.port.postMessage as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[0]);
    expect(posted).toEqual([left]);
    expect(posted[0]).not.toBe(left);
  });
});
