// Transcription of raw 16 kHz signed 16-bit little-endian mono audio. Without a speech
// recogniser the text is deterministic: silence gives no text, anything louder one of a few
// table phrases chosen by the audio's content, unless a test queued the next transcript.

import { sha256Hex } from '../media/hash.js';

export const transcribeSampleRate = 16000;
const silenceRms = 200;

const phrases = [
  '请大家先安静一下，我们继续。',
  '第二位玩家的线索还没有说完。',
  '时间差不多了，准备进入下一轮。',
  '主持人，可以再解释一下规则吗？',
  '我们想再看一遍现场资料。',
];

export function pcmRms(pcm: Buffer): number {
  const count = Math.floor(pcm.length / 2);
  if (count === 0) return 0;
  let sum = 0;
  for (let i = 0; i < count; i++) {
    const v = pcm.readInt16LE(i * 2);
    sum += v * v;
  }
  return Math.sqrt(sum / count);
}

export function deterministicTranscript(pcm: Buffer): string {
  if (pcmRms(pcm) < silenceRms) return '';
  const pick = parseInt(sha256Hex(pcm).slice(0, 8), 16) % phrases.length;
  return phrases[pick];
}
