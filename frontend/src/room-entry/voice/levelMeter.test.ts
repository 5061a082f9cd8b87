import { describe, expect, it } from 'vitest';
import { FLOOR_DB, LevelMeter, meterFraction, toDb, type LevelReading } from './levelMeter';

const RATE = 48_000;

function sine(amplitude: number, frequency: number, samples: number, rate = RATE): Float32Array {
  const block = new Float32Array(samples);
  for (let i = 0; i < samples; i++) block[i] = amplitude * Math.sin((2 * Math.PI * frequency * i) / rate);
  return block;
}

/** Feeds the signal in blocks of 128, as the capture graph posts them, and keeps every reading. */
function readings(meter: LevelMeter, signal: Float32Array): LevelReading[] {
  const seen: LevelReading[] = [];
  meter.subscribe(() => seen.push(meter.getReading()));
  for (let start = 0; start < signal.length; start += 128) meter.add(signal.subarray(start, start + 128));
  return seen;
}

describe('LevelMeter', () => {
  it('reads a full-scale sine as 0 dBFS peak and −3.01 dBFS root mean square', () => {
    // 1 kHz at 48 kHz: every 50 ms window holds whole periods.
    const seen = readings(new LevelMeter(RATE), sine(1, 1000, RATE));
    expect(seen).toHaveLength(20);
    for (const reading of seen) {
      expect(reading.peakDb).toBeCloseTo(0, 2);
      expect(reading.rmsDb).toBeCloseTo(-3.0103, 2);
    }
  });

  it('reads a sine at a tenth of full scale 20 dB lower', () => {
    const seen = readings(new LevelMeter(44_100), sine(0.1, 441, 44_100, 44_100));
    expect(seen).toHaveLength(20);
    expect(seen.at(-1)!.peakDb).toBeCloseTo(-20, 1);
    expect(seen.at(-1)!.rmsDb).toBeCloseTo(-23.01, 1);
  });

  it('gives 20 readings per second of sound whatever the block size', () => {
    const meter = new LevelMeter(RATE);
    let count = 0;
    meter.subscribe(() => count++);
    const signal = sine(0.5, 300, RATE * 2);
    for (let start = 0; start < signal.length; start += 1000) meter.add(signal.subarray(start, start + 1000));
    expect(count).toBe(40);
  });

  it('falls back to the floor in silence: rms at once, the peak gradually', () => {
    const meter = new LevelMeter(RATE);
    readings(meter, sine(1, 1000, RATE / 2));
    const quiet = readings(meter, new Float32Array(RATE * 4));
    expect(quiet[0].rmsDb).toBe(FLOOR_DB);
    expect(quiet[0].peakDb).toBeLessThan(0);
    expect(quiet[0].peakDb).toBeGreaterThan(-10);
    for (let i = 1; i < quiet.length; i++) expect(quiet[i].peakDb).toBeLessThanOrEqual(quiet[i - 1].peakDb);
    expect(quiet.at(-1)).toEqual({ peakDb: FLOOR_DB, rmsDb: FLOOR_DB });
  });

  it('shows silence after clear, until new blocks come', () => {
    const meter = new LevelMeter(RATE);
    readings(meter, sine(1, 1000, RATE / 10));
    meter.clear();
    expect(meter.getReading()).toEqual({ peakDb: FLOOR_DB, rmsDb: FLOOR_DB });
  });
});

describe('decibel scale', () => {
  it.each([
    [1, 0],
    [0.5, -6.0206],
    [0, FLOOR_DB],
    [-1, FLOOR_DB],
    [1e-9, FLOOR_DB],
  ])('amplitude %s is %s dBFS', (amplitude, db) => {
    expect(toDb(amplitude)).toBeCloseTo(db, 3);
  });

  it('places the floor at 0 and full scale at 1 on the bar', () => {
    expect(meterFraction(FLOOR_DB)).toBe(0);
    expect(meterFraction(0)).toBe(1);
    expect(meterFraction(FLOOR_DB / 2)).toBeCloseTo(0.5);
    expect(meterFraction(6)).toBe(1);
  });
});
