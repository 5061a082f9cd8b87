// The microphone capture graph: source → `capture` processor → silent gain → output. The
// processor posts every block of the first input channel to the page. A processor that keeps
// answering true from process() keeps its node, and with it the whole audio context, alive after
// the context is closed; so on close it is told to stop first, answers "stopped" and returns
// false, and only then is the context closed.
import type { CapturePath, MicrophoneLike } from './VoiceLink';

export const STOP_MESSAGE = 'stop';
export const STOPPED_MESSAGE = 'stopped';
/** The longest wait for the processor to stop before the context is closed regardless. */
export const STOP_WAIT_MS = 500;

export const CAPTURE_PROCESSOR_SOURCE = `
class Capture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.running = true;
    this.port.onmessage = (event) => {
      if (event.data === '${STOP_MESSAGE}') this.running = false;
    };
  }
  process(inputs) {
    if (!this.running) {
      this.port.postMessage('${STOPPED_MESSAGE}');
      return false;
    }
    const channel = inputs[0] && inputs[0][0];
    if (channel && channel.length > 0) this.port.postMessage(channel.slice(0));
    return true;
  }
}
registerProcessor('capture', Capture);
`;

/** The parts of a capture graph that closing it touches. */
export interface CaptureGraph {
  context: { close(): Promise<void> };
  node: { port: Pick<MessagePort, 'postMessage' | 'onmessage'>; disconnect(): void };
  source: { disconnect(): void };
  mute: { disconnect(): void };
}

/**
 * Stops the microphone's blocks at once, tells the processor to stop and closes the context once
 * it has, or after `STOP_WAIT_MS` when it does not answer (a suspended context runs no blocks).
 */
export function closeCaptureGraph(
  graph: CaptureGraph,
  timers: { setTimeout(callback: () => void, ms: number): unknown; clearTimeout(handle: unknown): void },
): void {
  const { context, node, source, mute } = graph;
  source.disconnect();
  let closed = false;
  const finish = () => {
    if (closed) return;
    closed = true;
    timers.clearTimeout(timer);
    node.port.onmessage = null;
    node.disconnect();
    mute.disconnect();
    void context.close().catch(() => undefined);
  };
  node.port.onmessage = (event: MessageEvent) => {
    if (event.data === STOPPED_MESSAGE) finish();
  };
  const timer = timers.setTimeout(finish, STOP_WAIT_MS);
  node.port.postMessage(STOP_MESSAGE);
}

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
        closeCaptureGraph(
          { context, node, source, mute },
          {
            setTimeout: (callback, ms) => window.setTimeout(callback, ms),
            clearTimeout: (handle) => window.clearTimeout(handle as number | undefined),
          },
        );
      },
    };
  } catch (error) {
    void context.close().catch(() => undefined);
    throw error;
  }
}
