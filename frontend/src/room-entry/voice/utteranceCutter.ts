import { PcmResampler } from './PcmResampler';

export const LOUDNESS_THRESHOLD = 0.006;
export const QUIET_SECONDS_TO_CUT = 1;
export const UTTERANCE_LIMIT_SAMPLES = 400_000;
export const PRE_ROLL_SAMPLES = 8_000;

/**
 * Collects 16 kHz samples of one utterance behind a simple energy gate: keeps at most half a
 * second of pre-roll while quiet, and reports a cut after one second of quiet or at 25 seconds.
 */
export class UtteranceCutter {
  readonly sampleRate: number;
  readonly resampler: PcmResampler;
  generation = -1;
  silence = 0;
  voiced = false;
  private samples = new Int16Array(PRE_ROLL_SAMPLES * 4);
  private length = 0;

  constructor(sampleRate: number) {
    this.sampleRate = sampleRate;
    this.resampler = new PcmResampler(sampleRate);
  }

  get bufferedSamples(): number {
    return this.length;
  }

  reset(keepResamplerState = false): void {
    this.length = 0;
    this.silence = 0;
    this.voiced = false;
    if (!keepResamplerState) this.resampler.reset();
  }

  /** Starts over when the lease's capture generation differs from the buffer's. */
  followGeneration(generation: number): void {
    if (generation === this.generation) return;
    this.reset();
    this.generation = generation;
  }

  /** Adds one frame; true when the utterance is complete and should be taken. */
  append(frame: Float32Array): boolean {
    let squares = 0;
    for (let i = 0; i < frame.length; i++) squares += frame[i] * frame[i];
    this.push(this.resampler.convert(frame));
    const rms = frame.length > 0 ? Math.sqrt(squares / frame.length) : 0;
    if (rms > LOUDNESS_THRESHOLD) {
      this.voiced = true;
      this.silence = 0;
    } else {
      this.silence += frame.length / this.sampleRate;
    }
    if (!this.voiced && this.length > PRE_ROLL_SAMPLES) {
      this.samples.copyWithin(0, this.length - PRE_ROLL_SAMPLES, this.length);
      this.length = PRE_ROLL_SAMPLES;
    }
    return this.voiced && (this.silence >= QUIET_SECONDS_TO_CUT || this.length >= UTTERANCE_LIMIT_SAMPLES);
  }

  /** Copies out the collected utterance and starts a new one, keeping the resampler's state. */
  take(): Int16Array {
    const utterance = this.samples.slice(0, this.length);
    this.reset(true);
    return utterance;
  }

  private push(chunk: Int16Array): void {
    const needed = this.length + chunk.length;
    if (needed > this.samples.length) {
      let size = this.samples.length;
      while (size < needed) size *= 2;
      const grown = new Int16Array(size);
      grown.set(this.samples.subarray(0, this.length));
      this.samples = grown;
    }
    this.samples.set(chunk, this.length);
    this.length = needed;
  }
}

/** Raw 16-bit little-endian samples, the body of a transcription upload. */
export function littleEndianBytes(samples: Int16Array): Uint8Array {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < samples.length; i++) view.setInt16(i * 2, samples[i], true);
  return bytes;
}
