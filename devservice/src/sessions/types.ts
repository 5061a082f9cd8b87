// The state of one game session as the service keeps it.

import type { MediaRef, PackageVersion } from '../catalog/types.js';

export type SessionStatus = 'preparing' | 'running' | 'paused' | 'completed' | 'stopped';

export const endedStatuses: readonly SessionStatus[] = ['completed', 'stopped'];

export interface Participant {
  participantId: number;
  tabletId: number;
  nickname: string;
  seatId: string;
  enteredAt: string | null;
  resourcesHash: string;
}

export interface Activity {
  activityId: string;
  documentId: string;
  status: 'open' | 'ended';
  durationMs: number | null;
  /** Milliseconds left at `markAt`; null for an untimed activity. */
  remainingAtMark: number | null;
  markAt: number;
  /** The countdown runs only while the session runs. */
  ticking: boolean;
  openedAt: string;
  endedAt: string | null;
}

export interface Message {
  messageId: string;
  text: string;
  audience: { public: boolean; participantIds: number[] };
  replyToEventId: string | null;
  audioAsset: MediaRef | null;
  createdAt: string;
}

export interface QuestionEvent {
  event: {
    eventId: string;
    participantId: number;
    receivedAt: string;
    type: string;
    text: string;
  };
}

export interface Decision {
  decisionId: string;
  status: 'committed' | 'failed';
  model: string;
  plan: { reason: string; action: string; [key: string]: unknown } | null;
  error: string;
  createdAt: string;
  prompt: { promptVersion: string; input: string };
}

export interface VoiceInput {
  eventId: string;
  idempotencyKey: string;
  text: string;
  owner: string;
  captureGeneration: number;
  receivedAt: string;
}

export type QueueStatus =
  'pending' | 'playing' | 'finished' | 'failed' | 'interrupted' | 'cancelled';

export interface QueueItem {
  audioId: string;
  messageId: string;
  text: string;
  status: QueueStatus;
  positionMs: number;
  leaseToken: string | null;
  leaseExpiresAt: number;
  attempts: number;
  updatedAt: string;
}

export interface MicrophoneLease {
  owner: string;
  token: string;
  expiresAt: number;
}

export interface TranscribeRecord {
  receivedAt: string;
  samples: number;
  text: string;
  captureGeneration: number;
}

/** Work of the AI host that waits until the session runs again (answers are not given while paused). */
export type PendingReaction =
  { kind: 'question'; eventId: string } | { kind: 'voice-input'; eventId: string };

/** One accepted playback request: a claim (with the position offered), a report, a requeue. */
export interface PlaybackLogEntry {
  at: number;
  operation: string;
  audioId: string;
  /** Where the claimed item starts, or the position a report carried (null when it had none). */
  positionMs: number | null;
  owner: string;
}

export interface GameSession {
  gameSessionId: number;
  roomId: number;
  roomName: string;
  scriptId: number;
  scriptName: string;
  locked: PackageVersion;
  status: SessionStatus;
  revision: number;
  /** Revision at the last status change; a control request must have seen it. */
  controlRevision: number;
  createdAt: string;
  startedAt: string | null;
  pausedAt: string | null;
  endedAt: string | null;
  participants: Participant[];
  activities: Activity[];
  messages: Message[];
  questions: QuestionEvent[];
  decisions: Decision[];
  voiceInputs: VoiceInput[];
  transcriptions: TranscribeRecord[];
  queuedTranscripts: string[];
  pending: PendingReaction[];
  controlKeys: Map<string, { operation: string; revision: number }>;
  inputKeys: Map<string, VoiceInput>;
  microphone: MicrophoneLease | null;
  captureGeneration: number;
  floorParticipantId: number | null;
  queue: QueueItem[];
  /** Every playback request the service accepted, in order (for tests, through the control API). */
  playbackLog: PlaybackLogEntry[];
  /** Counter for the ids of messages, events, activities and decisions. */
  sequence: number;
}
