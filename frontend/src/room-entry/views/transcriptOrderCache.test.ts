import { describe, expect, it } from 'vitest';
import { transcriptOrder } from './transcriptOrder';
import { PrefixMapper, TranscriptOrderCache } from './transcriptOrderCache';
import type { Message, Question } from '../types';

const q = (eventId: string, text = `问${eventId}`): Question => ({
  event: { eventId, participantId: 'p1', receivedAt: '2026-03-05T10:00:00Z', type: 'public_chat', text },
});
const m = (messageId: string, replyToEventId?: string): Message => ({
  messageId,
  text: `答${messageId}`,
  replyToEventId,
});

// A small deterministic generator, so that a failing sequence can be replayed.
function generator(seed: number) {
  let state = seed;
  return (below: number) => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state % below;
  };
}

type Step = (messages: Message[], questions: Question[]) => [Message[], Question[]];

/** Edits as the service makes them between polls, and some it never makes. */
function steps(random: (below: number) => number): Step[] {
  const eventId = () => `e${random(12)}`;
  let serial = 0;
  const fresh = (reply?: string) => m(`n${serial++}`, reply);
  return [
    (ms, qs) => [[...ms, fresh()], qs],
    (ms, qs) => [[...ms, fresh(eventId())], qs],
    (ms, qs) => [ms, [...qs, q(eventId())]],
    (ms, qs) => [
      [...ms, fresh(eventId())],
      [...qs, q(eventId())],
    ],
    (ms, qs) => [ms.map((x, i) => (i === random(ms.length + 1) ? { ...x, text: '改' } : x)), qs],
    (ms, qs) => [ms.slice(0, random(ms.length + 1)), qs],
    (ms, qs) => [ms, qs.map((x, i) => (i === random(qs.length + 1) ? q(eventId(), '改') : x))],
    (ms, qs) => [ms, qs.slice(0, random(qs.length + 1))],
    (ms, qs) => [[...ms], [...qs]],
  ];
}

describe('transcript order kept between snapshots', () => {
  it('gives the entries of the full order after every kind of change', () => {
    for (const seed of [1, 7, 42, 1234]) {
      const random = generator(seed);
      const edits = steps(random);
      const cache = new TranscriptOrderCache();
      let messages: Message[] = [];
      let questions: Question[] = [];
      for (let step = 0; step < 400; step++) {
        [messages, questions] = edits[random(edits.length)](messages, questions);
        expect(cache.update(messages, questions), `seed ${seed}, step ${step}`).toEqual(
          transcriptOrder(messages, questions),
        );
      }
    }
  });

  it('keeps the entries of unchanged messages and builds those of new ones only', () => {
    const cache = new TranscriptOrderCache();
    const questions = [q('e1'), q('e2')];
    const messages = [m('m1'), m('m2', 'e1')];
    const first = cache.update(messages, questions);
    expect(cache.update(messages, questions)).toBe(first);

    const longer = [...messages, m('m3', 'e2')];
    const second = cache.update(longer, questions);
    expect(second.slice(0, 3)).toEqual(first.slice(0, 3));
    second.slice(0, 3).forEach((entry, i) => expect(entry).toBe(first[i]));
    // e2 is answered now, so it leaves the tail and stands before its answer.
    expect(second.map((e) => e.key)).toEqual(['m0:m1', 'q1:e1', 'm1:m2', 'q2:e2', 'm2:m3']);
  });

  it('places a question that arrives after the message answering it', () => {
    const cache = new TranscriptOrderCache();
    const messages = [m('m1', 'late'), m('m2')];
    cache.update(messages, []);
    const entries = cache.update(messages, [q('late')]);
    expect(entries.map((e) => e.key)).toEqual(['q0:late', 'm0:m1', 'm1:m2']);
  });
});

describe('mapping that keeps a prefix', () => {
  it('converts only the items after the unchanged leading part, and all of them for new inputs', () => {
    const items = [{ n: 1 }, { n: 2 }, { n: 3 }];
    const converted: number[] = [];
    const convert = (factor: number) => (item: { n: number }) => {
      converted.push(item.n);
      return { value: item.n * factor };
    };
    const mapper = new PrefixMapper<{ n: number }, { value: number }>();
    const mapped = mapper.map(items, convert(2), [2]);
    const next = [items[0], { n: 5 }, items[2], { n: 4 }];
    const remapped = mapper.map(next, convert(2), [2]);
    expect(remapped).toEqual([{ value: 2 }, { value: 10 }, { value: 6 }, { value: 8 }]);
    expect(remapped[0]).toBe(mapped[0]);
    expect(converted).toEqual([1, 2, 3, 5, 3, 4]);
    expect(mapper.map(next, convert(3), [3])).toEqual([{ value: 3 }, { value: 15 }, { value: 9 }, { value: 12 }]);
  });
});
