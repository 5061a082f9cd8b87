// The fake microphone's recording, which chromium plays in a loop: a stretch of speech-like
// sound (a voiced tone with a syllable rhythm) starting one second in, and a faint hum
// otherwise, as a real microphone never gives digital silence. Plain JavaScript, so that the
// end-to-end tests and the soak both load it as it is.
import { writeFileSync } from 'node:fs';

/**
 * A 16-bit mono PCM WAV file of `seconds` seconds with `speechSeconds` of speech.
 * @param {{ sampleRate?: number, seconds?: number, speechSeconds?: number }} [shape]
 * @returns {Buffer}
 */
export function speechWav({ sampleRate = 48_000, seconds = 4, speechSeconds = 1.2 } = {}) {
  const count = Math.round(sampleRate * seconds);
  const data = Buffer.alloc(count * 2);
  for (let i = 0; i < count; i++) {
    const t = i / sampleRate;
    let value = 0.0005 * Math.sin(2 * Math.PI * 50 * t);
    if (t >= 1 && t < 1 + speechSeconds) {
      const syllables = 0.5 + 0.5 * Math.sin(2 * Math.PI * 4 * (t - 1));
      value = 0.35 * syllables * (Math.sin(2 * Math.PI * 220 * t) + 0.5 * Math.sin(2 * Math.PI * 660 * t));
    }
    data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, value)) * 32767), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

/**
 * Writes `speechWav(shape)` to `path` and returns the path.
 * @param {string} path
 * @param {{ sampleRate?: number, seconds?: number, speechSeconds?: number }} [shape]
 * @returns {string}
 */
export function writeSpeechWav(path, shape) {
  writeFileSync(path, speechWav(shape));
  return path;
}
