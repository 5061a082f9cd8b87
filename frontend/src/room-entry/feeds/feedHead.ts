// A long session's first runtime answer in two parts: the head, which the page can draw at once
// (everything but the older messages' contents), and the rest. The page takes the head in and
// draws the newest lines long before it could take in every message; each older message stands
// there as a placeholder with the message's id and the question it answers, so that the
// transcript already has its every row, in order, and its full height.
import type { FeedPatch } from './feedPatch';
import type { Message } from '../types';

/** Messages carried in full by a head: well over a screenful of the newest lines. */
export const HEAD_MESSAGES = 200;
/** Below this many messages the whole answer is taken in about as fast as a head: no split. */
export const SPLIT_FROM_MESSAGES = 1200;

/** What a head tells of the messages it leaves out. */
export interface HeadLines {
  /** `messageId` and `replyToEventId` of every message of the answer, by index. */
  ids: unknown[];
  replies: unknown[];
  /** The indices of the messages the head carries in full, ascending. */
  kept: number[];
}

export interface SplitAnswer {
  head: unknown;
  lines: HeadLines;
  /** Turns the head, its placeholders filled in, into the whole answer. */
  rest: FeedPatch;
}

type Record_ = Record<string, unknown>;

function isRecord(value: unknown): value is Record_ {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The newest messages, and every one with a fixed recording (the voice link looks those up by
// id to play them, whenever they come round).
function carriedInFull(message: unknown, index: number, count: number): boolean {
  return index >= count - HEAD_MESSAGES || !isRecord(message) || message.audioAsset != null;
}

/** The head and the rest of a runtime answer, or null when it is not worth splitting. */
export function splitAnswer(answer: unknown): SplitAnswer | null {
  if (!isRecord(answer) || !Array.isArray(answer.messages)) return null;
  const messages: unknown[] = answer.messages;
  if (messages.length < SPLIT_FROM_MESSAGES) return null;
  const lines: HeadLines = { ids: [], replies: [], kept: [] };
  const carried: unknown[] = [];
  messages.forEach((message, index) => {
    const record = isRecord(message) ? message : {};
    lines.ids.push(record.messageId);
    lines.replies.push(record.replyToEventId);
    if (!carriedInFull(message, index, messages.length)) return;
    lines.kept.push(index);
    carried.push(message);
  });
  return {
    head: { ...answer, messages: carried },
    lines,
    rest: { op: 'object', changed: [['messages', { op: 'put', value: messages }]] },
  };
}

// Placeholders the page made for messages whose contents are still to come, and the message
// lists of heads with the index after their last placeholder.
const placeholders = new WeakSet<object>();
const pendingEnds = new WeakMap<readonly unknown[], number>();

/** Whether a message is a placeholder of a head, its contents still to come. */
export function isPendingMessage(message: Message): boolean {
  return placeholders.has(message);
}

/**
 * How many leading messages of a list hold placeholders among them: the index after a head's
 * last placeholder; 0 for the list of a whole answer.
 */
export function pendingMessages(messages: readonly Message[]): number {
  return pendingEnds.get(messages) ?? 0;
}

/** The head as the page holds it: the messages left out stand as placeholders, in their places. */
export function fillHead(head: unknown, lines: HeadLines): unknown {
  if (!isRecord(head) || !Array.isArray(head.messages)) return head;
  const carried: unknown[] = head.messages;
  const messages: unknown[] = [];
  let next = 0;
  let pendingEnd = 0;
  for (let index = 0; index < lines.ids.length; index++) {
    if (lines.kept[next] === index) {
      messages.push(carried[next++]);
      continue;
    }
    const placeholder = { messageId: lines.ids[index], text: '', replyToEventId: lines.replies[index] };
    placeholders.add(placeholder);
    messages.push(placeholder);
    pendingEnd = index + 1;
  }
  pendingEnds.set(messages, pendingEnd);
  return { ...head, messages };
}
