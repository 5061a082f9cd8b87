import { describe, expect, it } from 'vitest';
import { transcriptOrder } from './transcriptOrder';
import type { Message, Question } from '../types';

const q = (eventId: string): Question => ({
  event: {
    eventId,
    participantId: 'p1',
    receivedAt: '2026-03-05T10:00:00Z',
    type: 'public_chat',
    text: `问${eventId}`,
  },
});
const m = (messageId: string, replyToEventId?: string): Message => ({
  messageId,
  text: `答${messageId}`,
  replyToEventId,
});

const shape = (messages: Message[], questions: Question[]) =>
  transcriptOrder(messages, questions).map((e) =>
    e.kind === 'question' ? `Q:${String(e.question.event.eventId)}` : `M:${String(e.message.messageId)}`,
  );

describe('transcript order', () => {
  it('shows each answered question ahead of every answer, then unanswered questions last', () => {
    const questions = [q('e1'), q('e2'), q('e3')];
    const messages = [m('m1'), m('m2', 'e2'), m('m3', 'e2'), m('m4', 'missing'), m('m5', 'e1')];
    expect(shape(messages, questions)).toEqual([
      'M:m1',
      'Q:e2',
      'M:m2',
      'Q:e2',
      'M:m3',
      'M:m4',
      'Q:e1',
      'M:m5',
      'Q:e3',
    ]);
  });

  it('uses the first of two questions with the same event id and gives unique keys', () => {
    const first = q('e1');
    const second = { event: { ...q('e1').event, text: 'second' } };
    const entries = transcriptOrder([m('m1', 'e1'), m('m1', 'e1')], [first, second]);
    expect(entries.filter((e) => e.kind === 'question').map((e) => e.kind === 'question' && e.question)).toEqual([
      first,
      first,
    ]);
    expect(new Set(entries.map((e) => e.key)).size).toBe(entries.length);
  });

  it('is empty without messages and questions', () => {
    expect(transcriptOrder([], [])).toEqual([]);
  });
});
