import { describe, expect, it } from 'vitest';
import { littleEndianBytes, UtteranceCutter } from './utteranceCutter';

const FRAME = 128;

/** Feeds `seconds` of a constant level in 128-sample frames; returns every utterance cut. */
function feed(cutter: UtteranceCutter, seconds: number, level: number): Int16Array[] {
  const cuts: Int16Array[] = [];
  const frames = Math.round((seconds * cutter.sampleRate) / FRAME);
  const frame = new Float32Array(FRAME).fill(level);
  for (let i = 0; i < frames; i++) if (cutter.append(frame)) cuts.push(cutter.take());
  return cuts;
}

const firstLoud = (samples: Int16Array) => samples.findIndex((v) => v !== 0);

describe('utterance cutting', () => {
  it('keeps half a second of pre-roll and cuts after one second of quiet', () => {
    const cutter = new UtteranceCutter(16_000);
    expect(feed(cutter, 2, 0)).toEqual([]);
    expect(cutter.bufferedSamples).toBe(8_000);
    expect(feed(cutter, 0.3, 0.1)).toEqual([]);
    const [utterance, ...rest] = feed(cutter, 1.5, 0);
    expect(rest).toEqual([]);
    expect(firstLoud(utterance)).toBe(8_000);
    // pre-roll + 0.3 s of speech + 1 s of quiet, to within one frame
    expect(utterance.length).toBeGreaterThanOrEqual(8_000 + 4_800 + 16_000 - FRAME);
    expect(utterance.length).toBeLessThanOrEqual(8_000 + 4_800 + 16_000 + FRAME);
    expect(cutter.bufferedSamples).toBeLessThanOrEqual(8_000);
  });

  it('cuts 30 s of speech at the 25 s limit and starts the rest as a second utterance', () => {
    const cutter = new UtteranceCutter(48_000);
    const cuts = [...feed(cutter, 30, 0.2), ...feed(cutter, 1.2, 0)];
    expect(cuts).toHaveLength(2);
    const [first, second] = cuts;
    expect(first.length).toBeGreaterThanOrEqual(400_000);
    expect(first.length).toBeLessThan(400_000 + FRAME);
    expect(firstLoud(second)).toBe(0);
    expect(first.length + second.length).toBeGreaterThanOrEqual(30 * 16_000 + 16_000 - 3 * FRAME);
  });

  it('never cuts quiet input and drops the partial utterance on a new capture generation', () => {
    const cutter = new UtteranceCutter(16_000);
    expect(feed(cutter, 3, 0.005)).toEqual([]);
    cutter.followGeneration(1);
    feed(cutter, 0.3, 0.1);
    cutter.followGeneration(1);
    expect(cutter.voiced).toBe(true);
    cutter.followGeneration(2);
    expect(cutter.bufferedSamples).toBe(0);
    expect(feed(cutter, 2, 0)).toEqual([]);
  });
});

describe('utterance bytes', () => {
  it('are little-endian signed 16-bit samples without a header', () => {
    expect([...littleEndianBytes(Int16Array.from([1, -2, 0x1234]))]).toEqual([1, 0, 0xfe, 0xff, 0x34, 0x12]);
  });
});
