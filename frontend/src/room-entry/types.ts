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
