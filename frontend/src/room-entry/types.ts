// The records the room console reads, under the one name its parts import them by.
export type { Room } from '../records';
export type {
  Activity,
  Cue,
  Decision,
  Id,
  LeaseRecord,
  MediaRef,
  Message,
  PackageDocument,
  PackageVersion,
  Participant,
  Question,
  QuestionEvent,
  QueueItem,
  QueueStatus,
  RuntimeSnapshot,
  Seat,
  SessionRef,
  SessionStatus,
  VoiceCommand,
  VoiceInputReceipt,
} from '../sessionRecords';

/**
 * What goes into the session's event log, sorted there by its kind: a filed voice input, the
 * running count of the media preparation, any other notice of the voice link, a control action
 * of the host, a failure or recovery of a polling feed.
 */
export type NoticeKind = 'filed' | 'progress' | 'notice' | 'control' | 'feed';

export interface SessionNotice {
  kind: NoticeKind;
  /** The text shown, as the host reads it. */
  text: string;
}
