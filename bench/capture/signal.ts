// A deterministic room recording held in memory: bursts of speech-loud sound separated by
// quiet, with the pattern kept so that the expected utterance cuts can be checked.

export interface Burst {
  /** First sample of the loud part. */
  start: number;
  /** Samples of the loud part. */
  length: number;
}

export interface RoomSignal {
  rate: number;
  samples: Float32Array;
  bursts: Burst[];
}

/** Small xorshift generator: the same seed gives the same signal on every run. */
function generator(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 0x1_0000_0000;
  };
}

/**
 * `seconds` of audio at `rate`: quiet of 1.5 to 4 s (noise at about 0.001 RMS, far under the
 * gate) between loud parts of 0.3 to 8 s (a voiced tone with noise, about 0.1 RMS); every tenth
 * loud part lasts 30 s, so the 25 s limit cuts it too.
 */
export function roomSignal(seconds: number, rate = 48_000, seed = 20_240_601): RoomSignal {
  const random = generator(seed);
  const total = Math.round(seconds * rate);
  const samples = new Float32Array(total);
  const bursts: Burst[] = [];
  let at = 0;
  let index = 0;
  while (at < total) {
    const quiet = Math.round((1.5 + random() * 2.5) * rate);
    for (let i = at; i < Math.min(total, at + quiet); i++) samples[i] = (random() - 0.5) * 0.0035;
    at += quiet;
    if (at >= total) break;
    index++;
    const loudSeconds = index % 10 === 0 ? 30 : 0.3 + random() * 7.7;
    const length = Math.min(total - at, Math.round(loudSeconds * rate));
    const pitch = 110 + random() * 140;
    for (let i = 0; i < length; i++) {
      const t = i / rate;
      samples[at + i] = 0.12 * Math.sin(2 * Math.PI * pitch * t) + (random() - 0.5) * 0.06;
    }
    bursts.push({ start: at, length });
    at += length;
  }
  return { rate, samples, bursts };
}
