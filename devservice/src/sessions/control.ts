// The control state machine: start, pause, resume, retry and stop, with optimistic revisions.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest, conflict } from '../http/envelope.js';
import { setCountdowns, touch } from './session.js';
import { interruptPlaying, cancelUnplayed } from './playback.js';
import type { GameSession, SessionStatus } from './types.js';

export const controlOperations = ['start', 'pause', 'resume', 'retry', 'stop'] as const;
export type ControlOperation = (typeof controlOperations)[number];

const allowedFrom: Record<ControlOperation, readonly SessionStatus[]> = {
  start: ['preparing'],
  pause: ['running'],
  resume: ['paused'],
  retry: ['paused'],
  stop: ['preparing', 'running', 'paused'],
};

const refusal: Record<ControlOperation, string> = {
  start: '当前状态不能开始游戏',
  pause: '只有进行中的游戏可以暂停',
  resume: '只有已暂停的游戏可以继续',
  retry: '只有已暂停的游戏可以重试主持',
  stop: '本局已结束，不能再次结束',
};

export interface ControlRequest {
  operation: ControlOperation;
  expectedRevision: number;
  idempotencyKey: string;
}

export function readControlRequest(body: unknown): ControlRequest {
  const b = (body ?? {}) as Record<string, unknown>;
  if (typeof b.operation !== 'string' || !controlOperations.includes(b.operation as never)) {
    throw badRequest('不支持的场次操作');
  }
  if (!Number.isInteger(b.expectedRevision)) throw badRequest('缺少场次版本号');
  if (typeof b.idempotencyKey !== 'string' || b.idempotencyKey.trim() === '') {
    throw badRequest('缺少幂等键');
  }
  return {
    operation: b.operation as ControlOperation,
    expectedRevision: b.expectedRevision as number,
    idempotencyKey: b.idempotencyKey,
  };
}

/** Every seat needs an entered player on it whose tablet holds the locked package. */
export function startBlocker(session: GameSession): string | null {
  const hash = session.locked.contentHash;
  for (const seat of session.locked.content.seats) {
    const player = session.participants.find((p) => p.seatId === seat.seatId && p.enteredAt);
    if (!player) return `座位「${seat.name}」还没有玩家入座`;
    if (player.resourcesHash !== hash) return `座位「${seat.name}」的平板还没有准备好本场资源`;
  }
  return null;
}

/**
 * Applies one control request. Answers whether the state changed; a repeated idempotency key
 * changes nothing. A request must have seen the latest status change: table events raise the
 * revision too, but they do not make a pause or a stop stale.
 */
export function applyControl(session: GameSession, request: ControlRequest, clock: Clock): boolean {
  const seen = session.controlKeys.get(request.idempotencyKey);
  if (seen) {
    if (seen.operation !== request.operation) throw conflict('幂等键已用于其他操作');
    return false;
  }
  if (
    request.expectedRevision < session.controlRevision ||
    request.expectedRevision > session.revision
  ) {
    throw conflict('场次状态已更新，请刷新后重试');
  }
  const op = request.operation;
  if (!allowedFrom[op].includes(session.status)) throw conflict(refusal[op]);
  const now = clock.now();
  switch (op) {
    case 'start': {
      const blocker = startBlocker(session);
      if (blocker) throw conflict(blocker);
      session.status = 'running';
      session.startedAt = isoTime(now);
      break;
    }
    case 'pause':
      session.status = 'paused';
      session.pausedAt = isoTime(now);
      setCountdowns(session, false, now);
      interruptPlaying(session, clock);
      break;
    case 'resume':
    case 'retry':
      session.status = 'running';
      session.pausedAt = null;
      setCountdowns(session, true, now);
      break;
    case 'stop':
      session.status = 'stopped';
      session.endedAt = isoTime(now);
      setCountdowns(session, false, now);
      for (const a of session.activities) {
        if (a.status === 'open') {
          a.status = 'ended';
          a.endedAt = isoTime(now);
        }
      }
      interruptPlaying(session, clock);
      cancelUnplayed(session, clock);
      break;
  }
  touch(session);
  session.controlRevision = session.revision;
  session.controlKeys.set(request.idempotencyKey, { operation: op, revision: session.revision });
  return true;
}
