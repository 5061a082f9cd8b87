// The microphone capture graph: source → `capture` processor → silent gain → output. The
// processor posts every block of the first input channel to the page.
import type { CapturePath, MicrophoneLike } from './VoiceLink';

export const CAPTURE_PROCESSOR_SOURCE = `
class Capture extends AudioWorkletProcessor {
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel && channel.length > 0) this.port.postMessage(channel.slice(0));
    return true;
  }
}
registerProcessor('capture', Capture);
`;

/** Loads the processor from an in-memory module address, released right after loading. */
export async function loadCaptureProcessor(context: BaseAudioContext): Promise<void> {
  const url = URL.createObjectURL(new Blob([CAPTURE_PROCESSOR_SOURCE], { type: 'text/javascript' }));
  try {
    await context.audioWorklet.addModule(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function openCapturePath(
  stream: MicrophoneLike,
  onFrame: (frame: Float32Array) => void,
): Promise<CapturePath> {
  const context = new AudioContext();
  try {
    await context.resume();
    await loadCaptureProcessor(context);
    const node = new AudioWorkletNode(context, 'capture');
    node.port.onmessage = (event: MessageEvent<Float32Array>) => onFrame(event.data);
    const source = context.createMediaStreamSource(stream as MediaStream);
    const mute = context.createGain();
    mute.gain.value = 0;
    source.connect(node);
    node.connect(mute);
    mute.connect(context.destination);
    return {
      sampleRate: context.sampleRate,
      close() {
        node.port.onmessage = null;
        source.disconnect();
        node.disconnect();
        mute.disconnect();
        void context.close().catch(() => undefined);
      },
    };
  } catch (error) {
    void context.close().catch(() => undefined);
    throw error;
  }
}
