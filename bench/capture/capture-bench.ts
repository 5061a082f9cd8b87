// Capture benchmark: the page's resampler and energy gate over minutes of 48 kHz audio held in
// memory, fed in blocks of 128 samples as the web view's audio thread posts them. Prints the
// real-time factor of each stage and of a plain copy loop over the same blocks, then checks that
// the gate cut the utterances that the signal holds.
import { PcmResampler } from '../../frontend/src/room-entry/voice/PcmResampler';
import { UtteranceCutter } from '../../frontend/src/room-entry/voice/utteranceCutter';
import { VoiceLink } from '../../frontend/src/room-entry/voice/VoiceLink';
import type { VoiceApi, VoiceEnvironment } from '../../frontend/src/room-entry/voice/VoiceLink';
import type { LeaseRecord } from '../../frontend/src/room-entry/types';
import { roomSignal, type RoomSignal } from './signal';

const BLOCK = 128;
const TARGET_FACTOR = 200;

export interface BenchOptions {
  seconds: number;
  runs: number;
}

interface Stage {
  name: string;
  /** Runs the stage over every block once; answers a figure that keeps the work observable. */
  run(signal: RoomSignal, blocks: Float32Array[]): number | Promise<number>;
}

function blocksOf(samples: Float32Array): Float32Array[] {
  const blocks: Float32Array[] = [];
  for (let at = 0; at < samples.length; at += BLOCK) blocks.push(samples.subarray(at, at + BLOCK));
  return blocks;
}

/** Reference: one pass over every block writing scaled 16-bit samples, no averaging, no gate. */
const copyLoop: Stage = {
  name: 'copy loop',
  run(_signal, blocks) {
    let written = 0;
    for (const block of blocks) {
      const out = new Int16Array(block.length);
      for (let i = 0; i < block.length; i++) out[i] = block[i] * 32767;
      written += out.length;
    }
    return written;
  },
};

const resampleOnly: Stage = {
  name: 'resampler',
  run(signal, blocks) {
    const resampler = new PcmResampler(signal.rate);
    let written = 0;
    for (const block of blocks) written += resampler.convert(block).length;
    return written;
  },
};

/** What the capture callback does per block: squares, resampling, append, cut. */
function cutUtterances(signal: RoomSignal, blocks: Float32Array[]): number[] {
  const cutter = new UtteranceCutter(signal.rate);
  cutter.followGeneration(1);
  const lengths: number[] = [];
  for (const block of blocks) if (cutter.append(block)) lengths.push(cutter.take().length);
  return lengths;
}

const resampleAndGate: Stage = {
  name: 'resampler + gate',
  run: (signal, blocks) => cutUtterances(signal, blocks).length,
};

/** What the fake services of the link's stage share: the clock the link reads, its uploads, its frame sink. */
interface LinkWorld {
  clock: number;
  uploads: number;
  sink: ((frame: Float32Array) => void) | null;
}

/** A service that hands the microphone to whoever asks and counts the uploaded utterances. */
function benchApi(world: LinkWorld): VoiceApi {
  const lease: LeaseRecord = {
    dmToken: 'bench',
    dmOwner: '',
    captureGeneration: 1,
    playing: false,
  };
  return {
    postVoiceMicrophone: async (_id, body) => ({
      ...lease,
      dmOwner: body.owner,
    }),
    postVoicePlayback: async () => null,
    getVoiceQueue: async () => [],
    uploadVoiceData: async () => {
      world.uploads++;
      return new Response('{"data":{"text":""}}');
    },
    getGameSessionRuntime: async () => {
      throw new Error('not used');
    },
    postVoiceInput: async () => null,
  };
}

/** The world's clock, no timers, and a capture path that hands its frame sink to the world. */
function benchEnvironment(world: LinkWorld, signal: RoomSignal): VoiceEnvironment {
  return {
    now: () => world.clock,
    setTimeout: () => null,
    clearTimeout: () => undefined,
    uuid: () => 'bench-owner',
    fetchLocal: async () => new Response(''),
    createObjectURL: () => 'blob:bench',
    revokeObjectURL: () => undefined,
    createAudio: () => {
      throw new Error('not used');
    },
    openMicrophone: async () => ({ getTracks: () => [] }),
    openCapture: async (_stream, onFrame) => {
      world.sink = onFrame;
      return { sampleRate: signal.rate, close: () => undefined };
    },
  };
}

function benchLink(world: LinkWorld, signal: RoomSignal, notices: string[]): VoiceLink {
  const ignore = () => undefined;
  return new VoiceLink({
    id: 1,
    packageHash: 'bench',
    collectAudio: true,
    session: { status: () => 'running', messages: () => [] },
    events: {
      notice: ({ text }) => notices.push(text),
      ...{ queue: ignore, closed: ignore, progress: ignore, capturing: ignore, level: ignore },
      ...{ captureStalled: ignore, inputsWaiting: ignore, inputFiled: ignore, unsent: ignore },
    },
    services: {
      api: benchApi(world),
      host: {
        prepareSessionResources: async () => ({}),
        releaseSessionResources: async () => undefined,
      },
      env: benchEnvironment(world, signal),
    },
  });
}

// Blocks arrive as separate messages in the web view, so the link's own promises (polls,
// uploads) settle between them; let them settle once per second of audio here.
async function feedBlocks(world: LinkWorld, signal: RoomSignal, blocks: Float32Array[]): Promise<void> {
  const feed = world.sink;
  if (!feed) throw new Error('the link opened no capture path');
  const perSecond = Math.round(signal.rate / BLOCK);
  let samples = 0;
  for (let b = 0; b < blocks.length; b++) {
    samples += blocks[b].length;
    world.clock = (samples / signal.rate) * 1000;
    feed(blocks[b]);
    if (b % perSecond === perSecond - 1) await new Promise((resolve) => setImmediate(resolve));
  }
}

/** The link's own capture callback, with its gate checks and poll pacing, over fake services. */
const linkCapture: Stage = {
  name: 'voice link capture',
  async run(signal, blocks) {
    const world: LinkWorld = { clock: 0, uploads: 0, sink: null };
    const notices: string[] = [];
    const link = benchLink(world, signal, notices);
    await link.start();
    await feedBlocks(world, signal, blocks);
    if (link.stopped) throw new Error(`the link stopped while capturing: ${notices.at(-1) ?? ''}`);
    await link.stop();
    return world.uploads;
  },
};

async function timeStage(stage: Stage, signal: RoomSignal, blocks: Float32Array[]): Promise<[number, number]> {
  const begin = performance.now();
  const figure = await stage.run(signal, blocks);
  return [performance.now() - begin, figure];
}

export interface StageResult {
  name: string;
  factors: number[];
  figure: number;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Expected cuts: one per loud part followed by a second of quiet, two for parts over 25 s. */
export function expectedCuts(signal: RoomSignal): number[] {
  const perOutput = signal.rate / 16_000;
  const lengths: number[] = [];
  for (const burst of signal.bursts) {
    const end = burst.start + burst.length;
    if (end + signal.rate * 1.05 > signal.samples.length) break;
    const loud = burst.length / perOutput;
    const first = 8_000 + loud + 16_000;
    if (first < 400_000) lengths.push(first);
    else lengths.push(400_000, loud - (400_000 - 8_000) + 16_000);
  }
  return lengths;
}

/** Empty when the cut lengths match the signal within a few blocks, else the differences. */
export function checkCuts(signal: RoomSignal): string[] {
  const got = cutUtterances(signal, blocksOf(signal.samples));
  const want = expectedCuts(signal);
  const slack = 3 * Math.ceil(BLOCK / (signal.rate / 16_000));
  const problems: string[] = [];
  if (got.length !== want.length) problems.push(`${got.length} utterances cut, expected ${want.length}`);
  for (let i = 0; i < Math.min(got.length, want.length); i++) {
    if (Math.abs(got[i] - want[i]) > slack) {
      problems.push(`utterance ${i + 1}: ${got[i]} samples, expected about ${Math.round(want[i])}`);
    }
  }
  return problems;
}

export async function runCaptureBench(
  options: BenchOptions,
): Promise<{ lines: string[]; correct: boolean; metTarget: boolean }> {
  const signal = roomSignal(options.seconds);
  const blocks = blocksOf(signal.samples);
  const stages = [copyLoop, resampleOnly, resampleAndGate, linkCapture];
  const results: StageResult[] = stages.map((s) => ({
    name: s.name,
    factors: [],
    figure: 0,
  }));
  // One warm-up pass per stage, then the measured runs interleaved so that drift hits all alike.
  for (const stage of stages) await timeStage(stage, signal, blocks);
  for (let run = 0; run < options.runs; run++) {
    for (let s = 0; s < stages.length; s++) {
      const [ms, figure] = await timeStage(stages[s], signal, blocks);
      results[s].factors.push((options.seconds * 1000) / ms);
      results[s].figure = figure;
    }
  }
  const problems = checkCuts(signal);
  const resampled = results[1].figure;
  if (resampled !== Math.floor(signal.samples.length / 3)) {
    problems.push(`resampler gave ${resampled} samples for ${signal.samples.length} inputs`);
  }
  const cuts = results[2].figure;
  if (results[3].figure !== cuts) {
    problems.push(`the voice link uploaded ${results[3].figure} utterances, the gate alone cut ${cuts}`);
  }
  const lines = [
    `audio: ${options.seconds} s at ${signal.rate} Hz in blocks of ${BLOCK}, ${options.runs} runs, ${cuts} utterances cut`,
  ];
  for (const r of results) {
    lines.push(
      `${r.name}: min ${Math.min(...r.factors).toFixed(0)}x, median ${median(r.factors).toFixed(0)}x real time`,
    );
  }
  lines.push(`check: ${problems.length === 0 ? 'utterance cuts match the signal' : problems.join('; ')}`);
  const gate = results[2];
  const ratio = median(gate.factors) / median(results[0].factors);
  lines.push(`resampler + gate vs copy loop: ${ratio.toFixed(2)} (median speed ratio)`);
  lines.push(
    `capture real-time factor: ${Math.min(...gate.factors).toFixed(0)}x min, ${median(gate.factors).toFixed(0)}x median (target ≥ ${TARGET_FACTOR}x)`,
  );
  return {
    lines,
    correct: problems.length === 0,
    metTarget: Math.min(...gate.factors) >= TARGET_FACTOR,
  };
}
