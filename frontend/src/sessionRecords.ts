// Game-session and voice records of the online service as the room console reads them; each is
// defined here once, and the endpoint module and the room console use these.

export type SessionStatus = 'preparing' | 'running' | 'paused' | 'completed' | 'stopped';

export type Id = string | number;

/** A game session as the prepare and latest-session calls name it. */
export interface SessionRef {
  gameSessionId: number;
}

export interface PackageVersion {
  version: number;
  content?: { seats?: unknown[] | null } | null;
}

export interface Seat {
  seatId: Id;
  name: string;
}

export interface MediaRef {
  assetId: string;
  mimeType: string;
}

export interface PackageDocument {
  documentId: Id;
  title: string;
  visibility?: string;
  text?: string;
  source?: string;
  locator?: string;
  media?: MediaRef[] | null;
}

export interface Participant {
  participantId: Id;
  tabletId: Id;
  nickname?: string;
  seatId?: Id | null;
  enteredAt?: string | null;
  resourcesHash?: string | null;
}

export interface Activity {
  activityId: Id;
  documentId: Id;
  status: string;
  remainingMs?: number | null;
}

export interface Message {
  messageId: Id;
  text: string;
  audience?: { public?: boolean } | null;
  replyToEventId?: Id | null;
  audioAsset?: { assetId?: string } | null;
}

export interface QuestionEvent {
  eventId: Id;
  participantId: Id;
  receivedAt: string;
  type: string;
  text: string;
}

export interface Question {
  event: QuestionEvent;
}

export interface RuntimeSnapshot {
  session: {
    gameSessionId: number;
    status: SessionStatus;
    revision: number;
    promptVersion?: string | number | null;
  };
  package: {
    contentHash: string;
    content: {
      seats?: Seat[] | null;
      documents?: PackageDocument[] | null;
    };
  };
  participants?: Participant[] | null;
  activities?: Activity[] | null;
  messages?: Message[] | null;
  questions?: Question[] | null;
}

export interface Decision {
  decisionId: Id;
  status: string;
  model?: string;
  plan?: { reason?: string | null; [key: string]: unknown } | null;
  error?: string | null;
}

/** Reply of every microphone request. */
export interface LeaseRecord {
  dmToken?: string | null;
  dmOwner?: string | null;
  captureGeneration?: number | null;
  participantId?: Id | null;
  playing?: boolean | null;
}

/** Reply of a playback claim. */
export interface Cue {
  audioId: string;
  leaseToken: string;
  messageId: Id;
  positionMs: number;
}

export type QueueStatus = 'pending' | 'playing' | 'finished' | 'failed' | 'interrupted' | 'cancelled';

export interface QueueItem {
  audioId: string;
  status: QueueStatus | string;
  text: string;
}

/** Base of every voice request; its owner, token and generation also fill the lease headers. */
export interface VoiceCommand {
  operation: string;
  owner: string;
  leaseToken: string;
  captureGeneration: number;
}

/** Reply of a voice input: the event the service filed the text as, and whether it had it already. */
export interface VoiceInputReceipt {
  eventId: Id;
  receivedAt: string;
  duplicate: boolean;
}
