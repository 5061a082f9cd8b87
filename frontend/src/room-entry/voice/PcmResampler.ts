export const OUTPUT_RATE = 16_000;

/**
 * Converts float samples at `sourceRate` to 16 kHz signed 16-bit samples. Every output sample
 * is the exact average of the input over its 1/16 000 s window, with fractional weights at the
 * window edges; the state carries over from one frame to the next.
 */
export class PcmResampler {
  readonly sourceRate: number;
  filled = 0;
  sum = 0;

  constructor(sourceRate: number) {
    if (!Number.isInteger(sourceRate) || sourceRate <= 0) throw new Error(`invalid sample rate ${sourceRate}`);
    this.sourceRate = sourceRate;
  }

  reset(): void {
    this.filled = 0;
    this.sum = 0;
  }

  convert(frame: ArrayLike<number>): Int16Array {
    const rate = this.sourceRate;
    const out = new Int16Array(Math.ceil((this.filled + frame.length * OUTPUT_RATE) / rate + 1));
    let count = 0;
    for (let i = 0; i < frame.length; i++) {
      const x = frame[i];
      let units = OUTPUT_RATE;
      while (units > 0) {
        const take = Math.min(units, rate - this.filled);
        this.sum += x * take;
        this.filled += take;
        units -= take;
        if (this.filled === rate) {
          const value = Math.floor((this.sum / rate) * 32767 + 0.5);
          out[count++] = value > 32767 ? 32767 : value < -32768 ? -32768 : value;
          this.filled = 0;
          this.sum = 0;
        }
      }
    }
    return out.subarray(0, count);
  }
}
