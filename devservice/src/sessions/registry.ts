// All game sessions of the venue: preparing a room's session (idempotent on its key), finding
// sessions, and the timed work that runs as the clock moves.

import type { Clock } from '../clock.js';
import type { Catalog } from '../catalog/catalog.js';
import { badRequest, conflict, notFound } from '../http/envelope.js';
import { createSession, isEnded } from './session.js';
import { closeExpiredActivities } from './ai-host.js';
import { expirePlayback } from './playback.js';
import type { GameSession } from './types.js';
import { ReceivedKeys } from './received-keys.js';

interface PrepareRecord {
  roomId: number;
  gameSessionId: number;
}

export class SessionRegistry {
  private sessions = new Map<number, GameSession>();
  private prepareKeys = new Map<string, PrepareRecord>();
  private nextSessionId = 1001;
  private nextParticipantId = 1;
  /** Idempotency keys of the prepare and control requests received since the last load. */
  readonly receivedKeys = new ReceivedKeys();
  /** Told about every session that was just prepared (the autopilot listens). */
  onPrepared: (session: GameSession) => void = () => {};

  constructor(
    private catalog: Catalog,
    private clock: Clock,
  ) {}

  /** Idempotent on the key: the same key answers the session it made, whatever happened since. */
  prepare(roomId: number, body: unknown): GameSession {
    const key = (body as Record<string, unknown> | null)?.idempotencyKey;
    if (typeof key !== 'string' || key.trim() === '') throw badRequest('缺少幂等键');
    this.receivedKeys.prepare(key, roomId);
    const earlier = this.prepareKeys.get(key);
    if (earlier) {
      if (earlier.roomId !== roomId) throw conflict('幂等键已用于其他房间');
      return this.get(earlier.gameSessionId);
    }
    const room = this.catalog.rooms.get(roomId);
    if (room.scriptId === null) throw badRequest('房间尚未绑定剧本');
    const open = this.latestOfRoom(roomId);
    if (open && !isEnded(open)) throw conflict('房间已有未结束的场次');
    const version = this.catalog.newestVersion(room.scriptId);
    if (!version) throw badRequest('剧本还没有可用的资源包');
    const tablets = this.catalog.tablets.ofRoom(roomId);
    const session = createSession(
      this.nextSessionId++,
      room,
      room.scriptName ?? '',
      version,
      tablets,
      this.clock,
      this.nextParticipantId,
    );
    this.nextParticipantId += tablets.length;
    this.sessions.set(session.gameSessionId, session);
    this.prepareKeys.set(key, { roomId, gameSessionId: session.gameSessionId });
    this.onPrepared(session);
    return session;
  }

  latestOfRoom(roomId: number): GameSession | null {
    let latest: GameSession | null = null;
    for (const s of this.sessions.values()) {
      if (s.roomId === roomId && (!latest || s.gameSessionId > latest.gameSessionId)) latest = s;
    }
    return latest;
  }

  latest(roomId: number): GameSession | null {
    this.catalog.rooms.get(roomId);
    return this.latestOfRoom(roomId);
  }

  get(id: number): GameSession {
    const session = this.sessions.get(id);
    if (!session) throw notFound('场次不存在');
    return session;
  }

  all(): GameSession[] {
    return [...this.sessions.values()];
  }

  /** Timed work: countdowns that ran out and playback leases that were not renewed. */
  tick(): void {
    for (const session of this.sessions.values()) {
      if (session.status === 'stopped') continue;
      closeExpiredActivities(session, this.clock);
      expirePlayback(session, this.clock);
    }
  }
}
