// What the service answers about a session: the runtime snapshot and the short reference.

import { isoTime } from '../clock.js';
import { activityRemainingMs } from './session.js';
import { isPlaying } from './playback.js';
import type { GameSession } from './types.js';

export function sessionReference(session: GameSession) {
  return {
    gameSessionId: session.gameSessionId,
    roomId: session.roomId,
    scriptId: session.scriptId,
    status: session.status,
    revision: session.revision,
    packageVersion: session.locked.version,
    contentHash: session.locked.contentHash,
    createdAt: session.createdAt,
  };
}

export function runtimeSnapshot(session: GameSession, now: number) {
  const pkg = session.locked;
  return {
    session: {
      gameSessionId: session.gameSessionId,
      roomId: session.roomId,
      roomName: session.roomName,
      scriptId: session.scriptId,
      scriptName: session.scriptName,
      status: session.status,
      revision: session.revision,
      promptVersion: pkg.promptVersion,
      packageVersion: pkg.version,
      createdAt: session.createdAt,
      startedAt: session.startedAt,
      pausedAt: session.pausedAt,
      endedAt: session.endedAt,
    },
    package: {
      packageVersionId: pkg.packageVersionId,
      scriptId: pkg.scriptId,
      version: pkg.version,
      contentHash: pkg.contentHash,
      content: pkg.content,
    },
    participants: session.participants.map((p) => ({ ...p })),
    activities: session.activities.map((a) => ({
      activityId: a.activityId,
      documentId: a.documentId,
      status: a.status,
      durationMs: a.durationMs,
      remainingMs:
        a.status === 'open' ? activityRemainingMs(a, now) : a.durationMs === null ? null : 0,
      openedAt: a.openedAt,
      endedAt: a.endedAt,
    })),
    messages: session.messages.map((m) => ({ ...m, audience: { ...m.audience } })),
    questions: session.questions.map((q) => ({ event: { ...q.event } })),
    voiceInputs: session.voiceInputs.map((v) => ({
      eventId: v.eventId,
      text: v.text,
      captureGeneration: v.captureGeneration,
      receivedAt: v.receivedAt,
    })),
    voice: {
      captureGeneration: session.captureGeneration,
      participantId: session.floorParticipantId,
      playing: isPlaying(session),
      microphoneHeld: session.microphone !== null && session.microphone.expiresAt > now,
    },
    serverTime: isoTime(now),
  };
}
