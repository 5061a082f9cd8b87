// A small deterministic byte generator (xorshift32), so generated media are the same on every run.

export class Prng {
  private state: number;
  constructor(seed: number) {
    this.state = seed >>> 0 || 0x9e3779b9;
  }
  nextUint32(): number {
    let x = this.state;
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    this.state = x;
    return x;
  }
  /** Uniform in [0, 1). */
  next(): number {
    return this.nextUint32() / 0x100000000;
  }
  fill(target: Buffer, start = 0, end = target.length): void {
    let i = start;
    for (; i + 4 <= end; i += 4) target.writeUInt32LE(this.nextUint32(), i);
    if (i < end) {
      const last = this.nextUint32();
      for (let k = 0; i < end; i++, k++) target[i] = (last >>> (8 * k)) & 0xff;
    }
  }
}

export function seedOf(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619);
  }
  return h >>> 0;
}
