// Creating a session and the small changes every other module makes to it.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import type { MediaRef, PackageVersion, Room, Tablet } from '../catalog/types.js';
import type { Activity, Decision, GameSession, Message } from './types.js';

export const aiModel = 'lumaro-host-sim-1';

export function createSession(
  id: number,
  room: Room,
  scriptName: string,
  locked: PackageVersion,
  tablets: readonly Tablet[],
  clock: Clock,
  firstParticipantId: number,
): GameSession {
  const now = isoTime(clock.now());
  return {
    gameSessionId: id,
    roomId: room.id,
    roomName: room.name,
    scriptId: locked.scriptId,
    scriptName,
    locked,
    status: 'preparing',
    revision: 1,
    controlRevision: 1,
    createdAt: now,
    startedAt: null,
    pausedAt: null,
    endedAt: null,
    participants: tablets.map((t, i) => ({
      participantId: firstParticipantId + i,
      tabletId: t.id,
      nickname: '',
      seatId: '',
      enteredAt: null,
      resourcesHash: '',
    })),
    activities: [],
    messages: [],
    questions: [],
    decisions: [],
    voiceInputs: [],
    transcriptions: [],
    queuedTranscripts: [],
    pending: [],
    controlKeys: new Map(),
    inputKeys: new Map(),
    microphone: null,
    captureGeneration: 1,
    floorParticipantId: null,
    queue: [],
    playbackLog: [],
    sequence: 0,
  };
}

/** Every change of the runtime raises the revision. */
export function touch(session: GameSession): void {
  session.revision += 1;
}

export function nextId(session: GameSession, prefix: string): string {
  session.sequence += 1;
  return `${prefix}-${session.gameSessionId}-${session.sequence}`;
}

export function isEnded(session: GameSession): boolean {
  return session.status === 'completed' || session.status === 'stopped';
}

/** Adds a line of the AI host; public lines join the playback queue. */
export function addMessage(
  session: GameSession,
  clock: Clock,
  text: string,
  options: {
    audioAsset?: MediaRef | null;
    replyToEventId?: string | null;
    privateTo?: number[];
  } = {},
): Message {
  const message: Message = {
    messageId: nextId(session, 'msg'),
    text,
    audience: { public: !options.privateTo, participantIds: options.privateTo ?? [] },
    replyToEventId: options.replyToEventId ?? null,
    audioAsset: options.audioAsset ?? null,
    createdAt: isoTime(clock.now()),
  };
  session.messages.push(message);
  if (message.audience.public) {
    session.queue.push({
      audioId: nextId(session, 'audio'),
      messageId: message.messageId,
      text,
      status: 'pending',
      positionMs: 0,
      leaseToken: null,
      leaseExpiresAt: 0,
      attempts: 0,
      updatedAt: message.createdAt,
    });
  }
  touch(session);
  return message;
}

export function addDecision(
  session: GameSession,
  clock: Clock,
  action: string,
  reason: string,
  input: string,
  extra: Record<string, unknown> = {},
): Decision {
  const decision: Decision = {
    decisionId: nextId(session, 'decision'),
    status: 'committed',
    model: aiModel,
    plan: { reason, action, ...extra },
    error: '',
    createdAt: isoTime(clock.now()),
    prompt: { promptVersion: session.locked.promptVersion, input },
  };
  session.decisions.push(decision);
  touch(session);
  return decision;
}

export function activityRemainingMs(activity: Activity, now: number): number | null {
  if (activity.remainingAtMark === null) return null;
  if (!activity.ticking) return activity.remainingAtMark;
  return Math.max(0, activity.remainingAtMark - (now - activity.markAt));
}

/** Freezes or restarts every open countdown, e.g. on pause and resume. */
export function setCountdowns(session: GameSession, ticking: boolean, now: number): void {
  for (const activity of session.activities) {
    if (activity.status !== 'open' || activity.ticking === ticking) continue;
    activity.remainingAtMark = activityRemainingMs(activity, now);
    activity.markAt = now;
    activity.ticking = ticking;
  }
}

export function openActivity(
  session: GameSession,
  clock: Clock,
  documentId: string,
  durationMs: number | null,
): Activity {
  const now = clock.now();
  const activity: Activity = {
    activityId: nextId(session, 'activity'),
    documentId,
    status: 'open',
    durationMs,
    remainingAtMark: durationMs,
    markAt: now,
    ticking: session.status === 'running',
    openedAt: isoTime(now),
    endedAt: null,
  };
  session.activities.push(activity);
  touch(session);
  return activity;
}
