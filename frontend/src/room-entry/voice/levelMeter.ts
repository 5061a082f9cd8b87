// Input level of the room's microphone from the capture graph's blocks: peak and root mean
// square in decibels relative to full scale, one reading about every 50 ms of sound.

/** Readings per second of sound. */
export const READINGS_PER_SECOND = 20;
/** The bottom of the meter's scale; quieter sound (and digital silence) reads as this. */
export const FLOOR_DB = -60;
/** Seconds for a shown peak to fall back by 20 dB once the sound gets quieter. */
const PEAK_FALL_DB_PER_SECOND = 20;

export interface LevelReading {
  peakDb: number;
  rmsDb: number;
}

export const SILENT_READING: LevelReading = { peakDb: FLOOR_DB, rmsDb: FLOOR_DB };

/** An amplitude on the −1 … 1 scale in dBFS, never below the floor. */
export function toDb(amplitude: number): number {
  if (!(amplitude > 0)) return FLOOR_DB;
  return Math.max(FLOOR_DB, 20 * Math.log10(amplitude));
}

/**
 * Collects blocks of float samples and emits one reading for every window of sample rate / 20
 * samples: the window's highest absolute sample and its root mean square. The shown peak falls
 * back gradually so that a short clap stays visible.
 */
export class LevelMeter {
  private readonly windowSamples: number;
  private count = 0;
  private squares = 0;
  private peak = 0;
  private heldPeakDb = FLOOR_DB;
  private reading: LevelReading = SILENT_READING;
  private readonly listeners = new Set<() => void>();

  constructor(readonly sampleRate: number) {
    this.windowSamples = Math.max(1, Math.round(sampleRate / READINGS_PER_SECOND));
  }

  /** For `useSyncExternalStore`. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getReading = (): LevelReading => this.reading;

  /** One block from the capture graph; a window may end in the middle of a block. */
  add(block: Float32Array): void {
    for (let i = 0; i < block.length; i++) {
      const sample = block[i];
      const magnitude = sample < 0 ? -sample : sample;
      if (magnitude > this.peak) this.peak = magnitude;
      this.squares += sample * sample;
      if (++this.count === this.windowSamples) this.emit();
    }
  }

  private emit(): void {
    const peakDb = toDb(this.peak);
    const fallen = this.heldPeakDb - PEAK_FALL_DB_PER_SECOND / READINGS_PER_SECOND;
    this.heldPeakDb = Math.max(peakDb, fallen, FLOOR_DB);
    this.reading = { peakDb: this.heldPeakDb, rmsDb: toDb(Math.sqrt(this.squares / this.count)) };
    this.count = 0;
    this.squares = 0;
    this.peak = 0;
    for (const listener of this.listeners) listener();
  }

  /** Capture went away: the meter shows silence until the next blocks. */
  clear(): void {
    this.count = 0;
    this.squares = 0;
    this.peak = 0;
    this.heldPeakDb = FLOOR_DB;
    if (this.reading === SILENT_READING) return;
    this.reading = SILENT_READING;
    for (const listener of this.listeners) listener();
  }
}

/** Where a level stands on the meter's bar, 0 at the floor to 1 at full scale. */
export function meterFraction(db: number): number {
  return Math.min(1, Math.max(0, (db - FLOOR_DB) / -FLOOR_DB));
}
