// The console's spoken input: transcription of an utterance and filing its text, idempotent on
// the key the console made when it cut the utterance.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest, conflict } from '../http/envelope.js';
import { deterministicTranscript, transcribeSampleRate } from '../voice/transcribe.js';
import { answerVoiceInput } from './ai-host.js';
import { requireLease } from './microphone.js';
import { nextId, touch } from './session.js';
import type { GameSession } from './types.js';

/** 25 seconds of speech is the longest utterance the console cuts; allow some slack. */
export const maxTranscribeBytes = 60 * transcribeSampleRate * 2;

function requireCapturing(session: GameSession): void {
  if (session.status === 'paused') throw conflict('场次已暂停，现场收音已停止');
  if (session.status !== 'running') throw conflict('场次未在进行中，不能收音');
  if (session.floorParticipantId !== null) throw conflict('玩家正在发言，主持端暂不收音');
}

export interface LeaseHeaders {
  owner: string;
  token: string;
  generation: number;
}

export function transcribe(session: GameSession, lease: LeaseHeaders, pcm: Buffer, clock: Clock) {
  requireLease(session, lease.owner, lease.token, clock.now(), lease.generation);
  requireCapturing(session);
  if (pcm.length === 0 || pcm.length % 2 !== 0) throw badRequest('音频数据无效');
  const text = session.queuedTranscripts.shift() ?? deterministicTranscript(pcm);
  session.transcriptions.push({
    receivedAt: isoTime(clock.now()),
    samples: pcm.length / 2,
    text,
    captureGeneration: lease.generation,
  });
  return { text, durationMs: Math.round((pcm.length / 2 / transcribeSampleRate) * 1000) };
}

export function fileVoiceInput(
  session: GameSession,
  command: { owner: string; leaseToken: string; captureGeneration: number } & Record<
    string,
    unknown
  >,
  clock: Clock,
) {
  const key = command.idempotencyKey;
  if (typeof key !== 'string' || !key.trim()) throw badRequest('缺少幂等键');
  if (typeof command.text !== 'string' || !command.text.trim())
    throw badRequest('语音文本不能为空');
  const text = command.text.trim();
  const earlier = session.inputKeys.get(key);
  if (earlier) {
    if (earlier.text !== text) throw conflict('幂等键已用于其他语音输入');
    return { eventId: earlier.eventId, receivedAt: earlier.receivedAt, duplicate: true };
  }
  requireLease(session, command.owner, command.leaseToken, clock.now(), command.captureGeneration);
  requireCapturing(session);
  const input = {
    eventId: nextId(session, 'voice'),
    idempotencyKey: key,
    text,
    owner: command.owner,
    captureGeneration: command.captureGeneration,
    receivedAt: isoTime(clock.now()),
  };
  session.voiceInputs.push(input);
  session.inputKeys.set(key, input);
  touch(session);
  answerVoiceInput(session, clock, input.eventId);
  return { eventId: input.eventId, receivedAt: input.receivedAt, duplicate: false };
}
