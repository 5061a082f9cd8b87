// WAV files: the container, generated recordings and the fallback tone for synthesised lines.

import { Prng, seedOf } from './prng.js';

export const wavHeaderBytes = 44;

export function wavHeader(dataBytes: number, sampleRate: number, channels = 1, bits = 16): Buffer {
  const header = Buffer.alloc(wavHeaderBytes);
  const blockAlign = (channels * bits) / 8;
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + dataBytes, 4);
  header.write('WAVE', 8, 'ascii');
  header.write('fmt ', 12, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * blockAlign, 28);
  header.writeUInt16LE(blockAlign, 32);
  header.writeUInt16LE(bits, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(dataBytes, 40);
  return header;
}

export function encodeWav(samples: Int16Array, sampleRate: number): Buffer {
  const data = Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength);
  return Buffer.concat([wavHeader(data.length, sampleRate), data]);
}

/** Seconds of sound in a 16-bit mono WAV made by this module. */
export function wavDurationMs(wav: Buffer): number {
  if (wav.length < wavHeaderBytes || wav.toString('ascii', 0, 4) !== 'RIFF') return 0;
  const byteRate = wav.readUInt32LE(28);
  return byteRate ? Math.round(((wav.length - wavHeaderBytes) / byteRate) * 1000) : 0;
}

const recordingRate = 16000;

/**
 * A short recorded cue: a few soft bell notes over a quiet room tone, chosen from the name, so
 * each recording of the seed sounds different yet is the same on every start.
 */
export function generatedRecording(name: string, durationMs: number): Buffer {
  const prng = new Prng(seedOf(name));
  const count = Math.round((durationMs / 1000) * recordingRate);
  const samples = new Int16Array(count);
  const scale = [261.63, 293.66, 329.63, 392.0, 440.0, 523.25];
  const noteCount = Math.max(2, Math.round(durationMs / 600));
  const noteLength = count / noteCount;
  for (let n = 0; n < noteCount; n++) {
    const freq = scale[Math.floor(prng.next() * scale.length)];
    const start = Math.floor(n * noteLength);
    for (let i = 0; i < noteLength * 1.5 && start + i < count; i++) {
      const t = i / recordingRate;
      const envelope = Math.exp(-3 * t) * Math.min(1, i / 80);
      const tone = Math.sin(2 * Math.PI * freq * t) + 0.3 * Math.sin(4 * Math.PI * freq * t);
      samples[start + i] += Math.round(tone * envelope * 6000);
    }
  }
  for (let i = 0; i < count; i++) {
    samples[i] = Math.max(
      -32768,
      Math.min(32767, samples[i] + Math.round((prng.next() - 0.5) * 120)),
    );
  }
  return encodeWav(samples, recordingRate);
}

/** Speaking time of a line when no speech synthesiser is installed: about 4 characters a second. */
export function toneDurationMs(text: string): number {
  const characters = [...text.trim()].length;
  return Math.min(30000, Math.max(600, characters * 250));
}

/** A gentle tone whose length follows the text, standing in for synthesised speech. */
export function toneForText(text: string): Buffer {
  const durationMs = toneDurationMs(text);
  const count = Math.round((durationMs / 1000) * recordingRate);
  const samples = new Int16Array(count);
  const freq = 330 + (seedOf(text) % 6) * 30;
  for (let i = 0; i < count; i++) {
    const t = i / recordingRate;
    const syllable = 0.55 + 0.45 * Math.sin(2 * Math.PI * 4 * t);
    const fade = Math.min(1, i / 400, (count - i) / 400);
    samples[i] = Math.round(Math.sin(2 * Math.PI * freq * t) * syllable * fade * 5000);
  }
  return encodeWav(samples, recordingRate);
}

/**
 * Writes the real sizes into a WAV header. Streaming encoders (espeak-ng --stdout) leave
 * placeholder sizes there, which some players read as a never-ending file.
 */
export function fixWavSizes(wav: Buffer): Buffer {
  if (wav.length < wavHeaderBytes || wav.toString('ascii', 0, 4) !== 'RIFF') return wav;
  const fixed = Buffer.from(wav);
  fixed.writeUInt32LE(fixed.length - 8, 4);
  let offset = 12;
  while (offset + 8 <= fixed.length) {
    const id = fixed.toString('ascii', offset, offset + 4);
    const size = fixed.readUInt32LE(offset + 4);
    if (id === 'data') {
      fixed.writeUInt32LE(fixed.length - offset - 8, offset + 4);
      break;
    }
    offset += 8 + size + (size % 2);
  }
  return fixed;
}
