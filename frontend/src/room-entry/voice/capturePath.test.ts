import { describe, expect, it, vi } from 'vitest';
import {
  CAPTURE_PROCESSOR_SOURCE,
  closeCaptureGraph,
  loadCaptureProcessor,
  STOP_MESSAGE,
  STOP_WAIT_MS,
  STOPPED_MESSAGE,
} from './capturePath';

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

  interface Processor {
    port: { postMessage(m: unknown): void; onmessage: ((event: { data: unknown }) => void) | null };
    process(i: Float32Array[][]): boolean;
  }
  function captureProcessor(): new () => Processor {
    const registered = new Map<string, new () => Processor>();
    class AudioWorkletProcessor {
      port = { postMessage: vi.fn(), onmessage: null };
    }
    new Function('AudioWorkletProcessor', 'registerProcessor', CAPTURE_PROCESSOR_SOURCE)(
      AudioWorkletProcessor,
      (name: string, processor: never) => registered.set(name, processor),
    );
    return registered.get('capture')!;
  }

  it('registers as "capture" and posts a copy of the first channel of its first input', () => {
    const Capture = captureProcessor();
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

  it('stops on the stop message: answers "stopped" and returns false, so the node can be collected', () => {
    const node = new (captureProcessor())();
    const block = Float32Array.from([0.1]);
    expect(node.process([[block]])).toBe(true);
    node.port.onmessage?.({ data: STOP_MESSAGE });
    expect(node.process([[block]])).toBe(false);
    const posted = (node.port.postMessage as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[0]);
    expect(posted).toEqual([block, STOPPED_MESSAGE]);
  });
});

describe('closing the capture graph', () => {
  function graph() {
    const events: string[] = [];
    const timers = new Map<number, () => void>();
    let next = 0;
    const port = {
      onmessage: null as ((event: MessageEvent) => void) | null,
      postMessage: (message: unknown) => events.push(`post ${String(message)}`),
    };
    const parts = {
      context: { close: async () => void events.push('close context') },
      node: { port, disconnect: () => events.push('disconnect node') },
      source: { disconnect: () => events.push('disconnect source') },
      mute: { disconnect: () => events.push('disconnect mute') },
    };
    const clock = {
      setTimeout: (callback: () => void, ms: number) => {
        expect(ms).toBe(STOP_WAIT_MS);
        timers.set(++next, callback);
        return next;
      },
      clearTimeout: (handle: unknown) => void timers.delete(handle as number),
    };
    const answer = (data: unknown) => port.onmessage?.({ data } as MessageEvent);
    return { parts, clock, events, timers, answer };
  }
  const closedAfterStop = [
    'disconnect source',
    `post ${STOP_MESSAGE}`,
    'disconnect node',
    'disconnect mute',
    'close context',
  ];

  it('closes the context once the processor has stopped, and only once', () => {
    const g = graph();
    closeCaptureGraph(g.parts, g.clock);
    g.answer(Float32Array.from([0.5])); // a block still on its way is not the room's any more
    expect(g.events).toEqual(['disconnect source', `post ${STOP_MESSAGE}`]);
    g.answer(STOPPED_MESSAGE);
    g.answer(STOPPED_MESSAGE);
    expect(g.events).toEqual(closedAfterStop);
    expect(g.timers.size).toBe(0);
    expect(g.parts.node.port.onmessage).toBeNull();
  });

  it('closes the context after the wait when the processor never answers', () => {
    const g = graph();
    closeCaptureGraph(g.parts, g.clock);
    expect(g.timers.size).toBe(1);
    [...g.timers.values()][0]();
    g.answer(STOPPED_MESSAGE);
    expect(g.events).toEqual(closedAfterStop);
  });
});
