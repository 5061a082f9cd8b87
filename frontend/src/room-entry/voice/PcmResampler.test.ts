import { describe, expect, it } from 'vitest';
import { PcmResampler } from './PcmResampler';

function feed(resampler: PcmResampler, input: Float32Array, frame = 128): number[] {
  const out: number[] = [];
  for (let i = 0; i < input.length; i += frame) out.push(...resampler.convert(input.subarray(i, i + frame)));
  return out;
}

describe('PcmResampler', () => {
  it('turns one second at 44 100 Hz of constant 0.5 into 16 000 samples of 16 384 across frames', () => {
    const out = feed(new PcmResampler(44_100), new Float32Array(44_100).fill(0.5));
    expect(out).toHaveLength(16_000);
    expect(out.every((v) => v === 16_384)).toBe(true);
  });

  it('averages groups of three at 48 000 Hz', () => {
    const input = Float32Array.from([0.1, 0.2, 0.3, -0.5, -0.5, -0.5, 1, 1, 0.7]);
    const out = feed(new PcmResampler(48_000), input, 2);
    const expected = [0.2, -0.5, 0.9].map((v) => Math.floor(Math.fround(v) * 32767 + 0.5));
    expect(out).toHaveLength(3);
    out.forEach((v, i) => expect(Math.abs(v - expected[i])).toBeLessThanOrEqual(1));
  });

  it('weights the window edges fractionally and carries state between frames', () => {
    // 24 000 Hz: each output covers one and a half inputs.
    const r = new PcmResampler(24_000);
    expect([...r.convert(Float32Array.from([1]))]).toEqual([]);
    expect([...r.convert(Float32Array.from([0, 0.5]))]).toEqual([21845, 10922]);
    expect(r.filled).toBe(0);
  });

  it('repeats inputs below 16 000 Hz', () => {
    expect([...new PcmResampler(8_000).convert(Float32Array.from([0.25, -1]))]).toEqual([8192, 8192, -32767, -32767]);
    expect([...new PcmResampler(11_025).convert(new Float32Array(11_025).fill(-0.5))]).toHaveLength(16_000);
  });

  it('clamps and rounds halves upward; reset drops a partial sample', () => {
    expect([...new PcmResampler(16_000).convert(Float32Array.from([2, -2, 0.5, -0.5]))]).toEqual([
      32767, -32768, 16384, -16383,
    ]);
    const r = new PcmResampler(48_000);
    r.convert(Float32Array.from([1, 1]));
    r.reset();
    expect([...r.convert(Float32Array.from([0, 0, 0]))]).toEqual([0]);
  });
});
