// The console's voice lease of a session: one owner at a time, renewed by every claim, free
// again once it has not been renewed for a few seconds.

import { randomBytes } from 'node:crypto';
import { microphoneLeaseMs } from '../settings.js';
import { badRequest, conflict } from '../http/envelope.js';
import { isPlaying } from './playback.js';
import type { GameSession } from './types.js';

export interface VoiceCommand {
  operation: string;
  owner: string;
  leaseToken: string;
  captureGeneration: number;
}

export function readVoiceCommand(body: unknown): VoiceCommand & Record<string, unknown> {
  const b = (body ?? {}) as Record<string, unknown>;
  if (typeof b.operation !== 'string' || !b.operation) throw badRequest('缺少语音操作');
  if (typeof b.owner !== 'string' || !b.owner.trim()) throw badRequest('缺少语音连接标识');
  const leaseToken = typeof b.leaseToken === 'string' ? b.leaseToken : '';
  const generation = b.captureGeneration ?? 0;
  if (!Number.isInteger(generation)) throw badRequest('采集代数无效');
  return {
    ...b,
    operation: b.operation,
    owner: b.owner,
    leaseToken,
    captureGeneration: generation as number,
  };
}

function liveLease(session: GameSession, now: number) {
  const lease = session.microphone;
  if (lease && lease.expiresAt <= now) {
    session.microphone = null;
    return null;
  }
  return lease;
}

/** The lease record; the token is shown only to the owner that holds it. */
export function leaseRecord(session: GameSession, command: VoiceCommand | null, now: number) {
  const lease = liveLease(session, now);
  const holder = lease !== null && command !== null && lease.owner === command.owner;
  return {
    dmToken: holder ? lease.token : '',
    dmOwner: lease?.owner ?? '',
    captureGeneration: session.captureGeneration,
    participantId: session.floorParticipantId,
    playing: isPlaying(session),
    leaseExpiresInMs: lease ? lease.expiresAt - now : 0,
  };
}

export function claimMicrophone(session: GameSession, command: VoiceCommand, now: number) {
  if (session.status === 'stopped') throw conflict('本局已结束，语音连接已关闭');
  const lease = liveLease(session, now);
  if (lease && lease.owner !== command.owner) throw conflict('语音连接已被其他主持端占用');
  if (lease) {
    lease.expiresAt = now + microphoneLeaseMs;
  } else {
    session.microphone = {
      owner: command.owner,
      token: randomBytes(18).toString('base64url'),
      expiresAt: now + microphoneLeaseMs,
    };
    session.captureGeneration += 1;
  }
  return leaseRecord(session, command, now);
}

export function releaseMicrophone(session: GameSession, command: VoiceCommand, now: number) {
  const lease = liveLease(session, now);
  if (lease) {
    if (lease.owner !== command.owner || lease.token !== command.leaseToken) {
      throw conflict('语音租约已变化');
    }
    session.microphone = null;
  }
  return leaseRecord(session, command, now);
}

/** Refuses a voice request whose owner and token are not those of the live lease. */
export function requireLease(
  session: GameSession,
  owner: string,
  token: string,
  now: number,
  generation?: number,
): void {
  const lease = liveLease(session, now);
  if (!lease || lease.owner !== owner || lease.token !== token) {
    throw conflict('语音租约已失效或已被其他主持端接管');
  }
  if (generation !== undefined && generation !== session.captureGeneration) {
    throw conflict('发言权已变化，本段语音作废');
  }
}

/** Gives the floor to a player (or back to the console); capture restarts either way. */
export function setFloor(session: GameSession, participantId: number | null): void {
  if (session.floorParticipantId === participantId) return;
  session.floorParticipantId = participantId;
  session.captureGeneration += 1;
}
