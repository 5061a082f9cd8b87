// The transcript order kept from one snapshot to the next: a snapshot whose messages and
// questions keep their leading items (as the feeds keep every unchanged part of an answer) costs
// only the entries of what changed, however long the session, and the unchanged entries keep
// their identity, keys included.
import type { Message, Question } from '../types';
import type { TranscriptEntry } from './transcriptOrder';

/** How many leading items of `next` are the very items of `previous`. */
function keptPrefix<T>(previous: readonly T[], next: readonly T[]): number {
  const end = Math.min(previous.length, next.length);
  let i = 0;
  while (i < end && previous[i] === next[i]) i++;
  return i;
}

/**
 * The same entries as `transcriptOrder(messages, questions)`, each call building only what
 * follows the first message or question that changed since the previous call.
 */
export class TranscriptOrderCache {
  private messages: readonly Message[] = [];
  private questions: readonly Question[] = [];
  // The first question of each event id, and the lowest index of a message that refers to it.
  private firstByEvent = new Map<unknown, Question>();
  private firstReference = new Map<unknown, number>();
  // How many messages answer each question's event id, and a count of the times that the set of
  // answered ids changed.
  private answers = new Map<unknown, number>();
  private answerSetChanges = 0;
  // The entries of the messages (each with the question it answers), and where each one's begin.
  private body: TranscriptEntry[] = [];
  private starts: number[] = [];
  private tail: TranscriptEntry[] = [];
  private entries: TranscriptEntry[] = [];

  update(messages: readonly Message[], questions: readonly Question[]): TranscriptEntry[] {
    if (messages === this.messages && questions === this.questions) return this.entries;
    const keepMessages = Math.min(this.takeQuestions(questions), keptPrefix(this.messages, messages));
    const answerSetChanges = this.answerSetChanges;
    this.dropMessagesFrom(keepMessages);
    this.appendMessages(messages, keepMessages);
    if (questions !== this.questions || this.answerSetChanges !== answerSetChanges) {
      this.tail = this.unanswered(questions);
    }
    this.messages = messages;
    this.questions = questions;
    this.entries = this.body.concat(this.tail);
    return this.entries;
  }

  /**
   * Takes the new question list and answers how many leading messages keep their entries: all
   * of them unless a question before the new ones changed, or a new question is the first of an
   * event id that a message already refers to.
   */
  private takeQuestions(questions: readonly Question[]): number {
    if (questions === this.questions) return this.messages.length;
    let kept = keptPrefix(this.questions, questions);
    if (kept < this.questions.length) {
      this.reset();
      kept = 0;
    }
    let keepMessages = this.messages.length;
    for (let i = kept; i < questions.length; i++) {
      const id = questions[i].event.eventId;
      if (this.firstByEvent.has(id)) continue;
      this.firstByEvent.set(id, questions[i]);
      const reference = this.firstReference.get(id);
      if (reference !== undefined) keepMessages = Math.min(keepMessages, reference);
    }
    return keepMessages;
  }

  private reset(): void {
    this.messages = [];
    this.questions = [];
    this.firstByEvent = new Map();
    this.firstReference = new Map();
    this.answers = new Map();
    this.body = [];
    this.starts = [];
  }

  /** Forgets the entries of the messages from `index` on. */
  private dropMessagesFrom(index: number): void {
    if (index >= this.starts.length) return;
    for (let i = this.starts.length - 1; i >= index; i--) {
      const reply = this.messages[i].replyToEventId;
      if (reply == null) continue;
      if (this.firstReference.get(reply) === i) this.firstReference.delete(reply);
      if (this.body[this.starts[i]].kind !== 'question') continue;
      const count = (this.answers.get(reply) ?? 1) - 1;
      if (count > 0) this.answers.set(reply, count);
      else if (this.answers.delete(reply)) this.answerSetChanges++;
    }
    this.body.length = this.starts[index];
    this.starts.length = index;
  }

  private appendMessages(messages: readonly Message[], from: number): void {
    for (let index = from; index < messages.length; index++) {
      const message = messages[index];
      this.starts.push(this.body.length);
      const reply = message.replyToEventId;
      if (reply != null) {
        if (!this.firstReference.has(reply)) this.firstReference.set(reply, index);
        const question = this.firstByEvent.get(reply);
        if (question) {
          const count = this.answers.get(reply) ?? 0;
          if (count === 0) this.answerSetChanges++;
          this.answers.set(reply, count + 1);
          this.body.push({ kind: 'question', key: `q${index}:${String(reply)}`, question });
        }
      }
      this.body.push({ kind: 'message', key: `m${index}:${String(message.messageId)}`, message });
    }
  }

  private unanswered(questions: readonly Question[]): TranscriptEntry[] {
    const entries: TranscriptEntry[] = [];
    questions.forEach((question, index) => {
      if (!this.answers.has(question.event.eventId)) {
        entries.push({ kind: 'question', key: `u${index}:${String(question.event.eventId)}`, question });
      }
    });
    return entries;
  }
}

/**
 * `items.map(convert)` from one call to the next, keeping the converted items of the leading part
 * of `items` that is unchanged since the previous call, so that they keep their identity. The
 * conversion's own inputs are given as `inputs`: when one of them changed, everything is
 * converted again.
 */
export class PrefixMapper<T, U> {
  private items: readonly T[] = [];
  private mapped: U[] = [];
  private inputs: readonly unknown[] = [];

  map(items: readonly T[], convert: (item: T) => U, inputs: readonly unknown[]): U[] {
    const sameInputs = inputs.length === this.inputs.length && inputs.every((input, i) => input === this.inputs[i]);
    const kept = sameInputs ? keptPrefix(this.items, items) : 0;
    const mapped = this.mapped.slice(0, kept);
    for (let i = kept; i < items.length; i++) mapped.push(convert(items[i]));
    this.items = items;
    this.mapped = mapped;
    this.inputs = inputs;
    return mapped;
  }
}
