// The playback queue of a session's public lines: one item plays at a time under its own lease;
// positions reported before a pause are offered again by the next claim.

import { randomBytes } from 'node:crypto';
import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { playbackLeaseMs } from '../settings.js';
import { badRequest, conflict, notFound } from '../http/envelope.js';
import type { GameSession, QueueItem } from './types.js';

export const playbackOperations = [
  'claim',
  'renew',
  'progress',
  'finished',
  'failed',
  'retry',
  'replay',
  'cancel',
] as const;
export type PlaybackOperation = (typeof playbackOperations)[number];

/** Operations that act on a running session; after a pause or stop they are refused. */
const needsRunning: readonly PlaybackOperation[] = [
  'claim',
  'renew',
  'finished',
  'retry',
  'replay',
];

export interface PlaybackRequest {
  operation: PlaybackOperation;
  audioId?: string;
  audioLeaseToken?: string;
  positionMs?: number;
}

export function readPlaybackRequest(command: Record<string, unknown>): PlaybackRequest {
  const op = command.operation;
  if (typeof op !== 'string' || !playbackOperations.includes(op as never)) {
    throw badRequest('不支持的播报操作');
  }
  const request: PlaybackRequest = { operation: op as PlaybackOperation };
  if (op !== 'claim') {
    if (typeof command.audioId !== 'string' || !command.audioId) throw badRequest('缺少播报编号');
    request.audioId = command.audioId;
  }
  if (command.audioLeaseToken !== undefined) {
    if (typeof command.audioLeaseToken !== 'string') throw badRequest('播报租约无效');
    request.audioLeaseToken = command.audioLeaseToken;
  }
  if (command.positionMs !== undefined && command.positionMs !== null) {
    const p = command.positionMs;
    if (typeof p !== 'number' || !Number.isFinite(p) || p < 0) throw badRequest('播放位置无效');
    request.positionMs = Math.floor(p);
  }
  return request;
}

export function isPlaying(session: GameSession): boolean {
  return session.queue.some((item) => item.status === 'playing');
}

function mark(item: QueueItem, status: QueueItem['status'], clock: Clock) {
  item.status = status;
  item.updatedAt = isoTime(clock.now());
}

/** A playing item whose lease ran out counts as interrupted, keeping its last position. */
export function expirePlayback(session: GameSession, clock: Clock): void {
  const now = clock.now();
  for (const item of session.queue) {
    if (item.status === 'playing' && item.leaseExpiresAt <= now) mark(item, 'interrupted', clock);
  }
}

export function interruptPlaying(session: GameSession, clock: Clock): void {
  for (const item of session.queue) if (item.status === 'playing') mark(item, 'interrupted', clock);
}

export function cancelUnplayed(session: GameSession, clock: Clock): void {
  for (const item of session.queue) if (item.status === 'pending') mark(item, 'cancelled', clock);
}

export function queueListing(session: GameSession) {
  return session.queue.map((item) => ({
    audioId: item.audioId,
    messageId: item.messageId,
    status: item.status,
    text: item.text,
    positionMs: item.positionMs,
    updatedAt: item.updatedAt,
  }));
}

function itemOf(session: GameSession, audioId: string | undefined): QueueItem {
  const item = session.queue.find((i) => i.audioId === audioId);
  if (!item) throw notFound('播报不存在');
  return item;
}

function requireItemLease(
  item: QueueItem,
  token: string | undefined,
  states: QueueItem['status'][],
) {
  if (!states.includes(item.status) || !item.leaseToken || item.leaseToken !== token) {
    throw conflict('播报租约已失效');
  }
}

/**
 * The item a report names, held under the lease the report carries and in one of `states`; the
 * report's position, if any, is kept.
 */
function reportedItem(
  session: GameSession,
  request: PlaybackRequest,
  states: QueueItem['status'][],
): QueueItem {
  const item = itemOf(session, request.audioId);
  requireItemLease(item, request.audioLeaseToken, states);
  if (request.positionMs !== undefined) item.positionMs = request.positionMs;
  return item;
}

export function cueOf(item: QueueItem) {
  return {
    audioId: item.audioId,
    leaseToken: item.leaseToken,
    messageId: item.messageId,
    positionMs: item.positionMs,
    text: item.text,
  };
}

/** Refuses playback on a session that is paused or stopped. */
function requireRunning(session: GameSession) {
  if (session.status === 'paused') throw conflict('场次已暂停，播报已中断');
  if (session.status === 'stopped') throw conflict('本局已结束，播报已停止');
}

/** Leases the first pending item to the caller unless one plays already; answers its cue. */
function claimNext(session: GameSession, now: number, clock: Clock) {
  if (isPlaying(session)) return null;
  const next = session.queue.find((i) => i.status === 'pending');
  if (!next) return null;
  next.leaseToken = randomBytes(12).toString('base64url');
  next.leaseExpiresAt = now + playbackLeaseMs;
  next.attempts += 1;
  mark(next, 'playing', clock);
  return cueOf(next);
}

/** The lease holder's end of an item: finished only while playing, failed also once interrupted. */
function endItem(
  session: GameSession,
  request: PlaybackRequest,
  outcome: 'finished' | 'failed',
  clock: Clock,
) {
  const states: QueueItem['status'][] =
    outcome === 'finished' ? ['playing'] : ['playing', 'interrupted'];
  const item = reportedItem(session, request, states);
  item.leaseToken = null;
  mark(item, outcome, clock);
}

/** Puts an item back in the queue: a retry resumes a failed or interrupted one where it stopped,
 * a replay starts any item that is neither queued nor playing from the beginning. */
function requeue(item: QueueItem, operation: 'retry' | 'replay', clock: Clock) {
  if (operation === 'retry') {
    if (item.status !== 'failed' && item.status !== 'interrupted') {
      throw conflict('该播报当前不能继续');
    }
  } else {
    if (item.status === 'playing' || item.status === 'pending')
      throw conflict('该播报正在排队或播放');
    item.positionMs = 0;
  }
  item.leaseToken = null;
  mark(item, 'pending', clock);
}

/** Cancels an item that has not finished; one finished or cancelled already is left as it is. */
function cancelItem(item: QueueItem, clock: Clock) {
  if (item.status === 'finished' || item.status === 'cancelled') return;
  item.leaseToken = null;
  mark(item, 'cancelled', clock);
}

/** Applies one playback request of the lease holder `owner`, and logs it; answers the cue for a claim. */
export function applyPlayback(
  session: GameSession,
  request: PlaybackRequest,
  clock: Clock,
  owner = '',
) {
  const answer = applyRequest(session, request, clock);
  const audioId = answer?.audioId ?? request.audioId;
  if (audioId) {
    session.playbackLog.push({
      at: clock.now(),
      operation: request.operation,
      audioId,
      positionMs: answer ? answer.positionMs : (request.positionMs ?? null),
      owner,
    });
  }
  return answer;
}

function applyRequest(session: GameSession, request: PlaybackRequest, clock: Clock) {
  expirePlayback(session, clock);
  const op = request.operation;
  if (needsRunning.includes(op)) requireRunning(session);
  const now = clock.now();
  switch (op) {
    case 'claim':
      return claimNext(session, now, clock);
    case 'renew':
      reportedItem(session, request, ['playing']).leaseExpiresAt = now + playbackLeaseMs;
      return null;
    case 'progress':
      reportedItem(session, request, ['playing', 'interrupted']);
      return null;
    case 'finished':
    case 'failed':
      endItem(session, request, op, clock);
      return null;
    case 'retry':
    case 'replay':
      requeue(itemOf(session, request.audioId), op, clock);
      return null;
    case 'cancel':
      cancelItem(itemOf(session, request.audioId), clock);
      return null;
  }
}

/** The playing item that an audio request names, checked against its playback lease. */
export function playingItem(session: GameSession, audioId: unknown, token: unknown, clock: Clock) {
  expirePlayback(session, clock);
  requireRunning(session);
  if (typeof audioId !== 'string') throw badRequest('缺少播报编号');
  const item = itemOf(session, audioId);
  requireItemLease(item, typeof token === 'string' ? token : undefined, ['playing']);
  return item;
}
