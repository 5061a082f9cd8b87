import type { Message, Question, RuntimeSnapshot } from '../types';

export type TranscriptEntry =
  { kind: 'question'; key: string; question: Question } | { kind: 'message'; key: string; message: Message };

/**
 * Messages in snapshot order, each preceded by the first question it answers; then every
 * question that no message answers, in question order. A question answered twice shows twice.
 */
export function transcriptOrder(messages: readonly Message[], questions: readonly Question[]): TranscriptEntry[] {
  return transcriptFrom(messages, questions, 0).entries;
}

/**
 * The entries of `transcriptOrder` from the first one of message `from` on, and how many come
 * before it.
 */
export function transcriptFrom(
  messages: readonly Message[],
  questions: readonly Question[],
  from: number,
): { before: number; entries: TranscriptEntry[] } {
  const firstByEvent = new Map<unknown, Question>();
  for (const q of questions) if (!firstByEvent.has(q.event.eventId)) firstByEvent.set(q.event.eventId, q);
  const answered = new Set<unknown>();
  const entries: TranscriptEntry[] = [];
  let before = 0;
  messages.forEach((message, index) => {
    const reply = message.replyToEventId;
    const question = reply != null ? firstByEvent.get(reply) : undefined;
    if (question) answered.add(reply);
    if (index < from) {
      before += question ? 2 : 1;
      return;
    }
    if (question) entries.push({ kind: 'question', key: `q${index}:${String(reply)}`, question });
    entries.push({ kind: 'message', key: `m${index}:${String(message.messageId)}`, message });
  });
  questions.forEach((question, index) => {
    if (!answered.has(question.event.eventId)) {
      entries.push({ kind: 'question', key: `u${index}:${String(question.event.eventId)}`, question });
    }
  });
  return { before, entries };
}

export function snapshotTranscript(snapshot: RuntimeSnapshot | null): TranscriptEntry[] {
  return transcriptOrder(snapshot?.messages ?? [], snapshot?.questions ?? []);
}

/** Seat name of the speaking participant, else the participant's nickname. */
export function speakerName(snapshot: RuntimeSnapshot | null, participantId: unknown): string {
  const participant = snapshot?.participants?.find((p) => p.participantId === participantId);
  if (!participant) return '';
  const seat = snapshot?.package.content.seats?.find(
    (s) => participant.seatId != null && s.seatId === participant.seatId,
  );
  return seat?.name ?? participant.nickname ?? '';
}
