// The transcript's rows over a long session's entry: the head of the first answer, the whole
// answer, then the next poll's.
import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { fillHead, splitAnswer, SPLIT_FROM_MESSAGES } from '../feeds/feedHead';
import { runtime } from '../testing/snapshots';
import type { Message, Question, RuntimeSnapshot } from '../types';
import { playingRowKey, transcriptLines, useTranscriptRows } from './Transcript';

const asked = (eventId: string): Question => ({
  event: { eventId, participantId: '1', receivedAt: '2026-03-04T16:07:09Z', type: 'public_chat', text: `问${eventId}` },
});

// Every seventh line answers a question (one of them twice); the last question is still open.
function longSession(count: number, revision: number): RuntimeSnapshot {
  const messages: Message[] = Array.from({ length: count }, (_, i) => ({
    messageId: `m${i}`,
    text: `第${i}句`,
    replyToEventId: i % 7 === 0 ? `e${i === 14 ? 7 : i}` : null,
  }));
  const ids = new Set(messages.map((m) => m.replyToEventId).filter((id) => id != null));
  return runtime('running', revision, {
    messages,
    questions: [...[...ids].map((id) => asked(String(id))), asked('open')],
  });
}

function head(whole: RuntimeSnapshot): RuntimeSnapshot {
  const split = splitAnswer(structuredClone(whole))!;
  return fillHead(split.head, split.lines) as RuntimeSnapshot;
}

describe('the transcript of a long session entered', () => {
  it('has every row of the whole answer from the head on, in order, and each line once after the next poll', () => {
    const count = SPLIT_FROM_MESSAGES + 10;
    const whole = longSession(count, 3);
    const next = longSession(count + 1, 4);
    const hook = renderHook(({ snapshot }) => useTranscriptRows(snapshot), { initialProps: { snapshot: head(whole) } });
    const fresh = (snapshot: RuntimeSnapshot) => renderHook(() => useTranscriptRows(snapshot)).result.current;

    // The older lines stand as one block as high as their rows; the newest lines, with their
    // questions, and the open question are there as the whole answer has them.
    const [block, ...drawn] = hook.result.current;
    const expected = fresh(whole);
    expect(block).toMatchObject({ kind: 'pending' });
    const before = block.kind === 'pending' ? block.lines : -1;
    expect(drawn).toEqual(expected.slice(before));
    expect(before).toBeGreaterThan(count / 2);
    expect(transcriptLines(hook.result.current)).toBe(expected.length);
    expect(drawn.at(-1)).toMatchObject({ kind: 'question', text: '问open' });
    expect(playingRowKey(drawn, `第${count - 1}句`)).toBe(expected.at(-2)!.key);

    hook.rerender({ snapshot: whole });
    expect(hook.result.current).toEqual(expected);
    hook.rerender({ snapshot: next });
    expect(hook.result.current).toEqual(fresh(next));
    expect(new Set(hook.result.current.map((row) => row.key)).size).toBe(hook.result.current.length);
  });
});
