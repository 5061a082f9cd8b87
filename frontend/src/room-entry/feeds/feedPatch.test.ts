import { describe, expect, it } from 'vitest';
import { applyPatch, diffAnswers, type FeedPatch } from './feedPatch';

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null) {
    for (const part of Object.values(value)) deepFreeze(part);
    Object.freeze(value);
  }
  return value;
}

// The patch crosses to the page as a structured clone; the page's copy of the previous answer is
// frozen, so a patch that wrote into it would throw.
function roundTrip(previous: unknown, next: unknown) {
  const patch = structuredClone(diffAnswers(previous, next));
  return { patch, result: applyPatch(deepFreeze(structuredClone(previous)), patch) };
}

const messages = (count: number) => Array.from({ length: count }, (_, i) => ({ messageId: i, text: `第${i}句` }));

describe('feed patches', () => {
  it.each<[string, unknown, unknown]>([
    ['message appended', { messages: messages(3) }, { messages: messages(4) }],
    [
      'item changed in the middle',
      { messages: messages(5) },
      { messages: messages(5).map((m) => (m.messageId === 2 ? { ...m, text: '改' } : m)) },
    ],
    ['items removed at the end', { messages: messages(5) }, { messages: messages(2) }],
    [
      'item removed in the middle',
      { messages: messages(5) },
      { messages: messages(5).filter((m) => m.messageId !== 1) },
    ],
    ['array emptied', [1, 2, 3], []],
    ['array from nothing', [], [{ a: 1 }]],
    ['object becomes an array', { list: { 0: 'a' } }, { list: ['a'] }],
    ['array becomes an object', { list: ['a'] }, { list: { 0: 'a' } }],
    ['number becomes text', { revision: 7 }, { revision: '7' }],
    ['record becomes null', { plan: { reason: '推进' } }, { plan: null }],
    ['null becomes a record', { plan: null }, { plan: { reason: '推进' } }],
    ['top level replaced by null', { session: { revision: 1 } }, null],
    ['nested arrays', { grid: [[1, 2], [3], []] }, { grid: [[1, 2, 9], [3], [], [4]] }],
    ['key added', { a: 1 }, { a: 1, b: { c: [1] } }],
    ['key removed', { a: 1, b: 2, c: 3 }, { a: 1, c: 3 }],
    ['keys reordered', { a: 1, b: 2 }, { b: 2, a: 1 }],
    ['a "__proto__" key as JSON.parse makes it', JSON.parse('{"a":1}'), JSON.parse('{"__proto__":{"x":1},"a":2}')],
    ['booleans and empty text', { on: true, text: 'x' }, { on: false, text: '' }],
  ])('%s: rebuilds the next answer exactly', (_name, previous, next) => {
    const { result } = roundTrip(previous, next);
    expect(result).toEqual(next);
    // Same keys in the same order, and own properties only.
    expect(JSON.stringify(result)).toBe(JSON.stringify(next));
    if (typeof next === 'object' && next !== null)
      expect(Object.getPrototypeOf(result)).toBe(Object.getPrototypeOf(next));
  });

  it('keeps every unchanged object and array of the previous answer', () => {
    const previous = deepFreeze({
      session: { revision: 4, status: 'running' },
      package: { content: { seats: [{ seatId: 's1' }] } },
      messages: messages(3),
      activities: [{ activityId: 'a1', remainingMs: 5000 }],
    });
    const next = JSON.parse(JSON.stringify(previous));
    next.session.revision = 5;
    next.messages.push({ messageId: 3, text: '新' });
    next.activities[0].remainingMs = 4000;
    const result = applyPatch(previous, diffAnswers(previous, next)) as typeof previous;
    expect(result).toEqual(next);
    expect(result.package).toBe(previous.package);
    expect(result.messages.slice(0, 3).every((m, i) => m === previous.messages[i])).toBe(true);
    expect(result.messages).not.toBe(previous.messages);
    expect(result.session).not.toBe(previous.session);
    expect(result.activities[0]).not.toBe(previous.activities[0]);
  });

  it('an unchanged answer is kept whole, and a patch stays as small as the change', () => {
    const previous = { messages: messages(500), session: { revision: 1 } };
    const same = JSON.parse(JSON.stringify(previous));
    expect(diffAnswers(previous, same)).toEqual({ op: 'keep' });
    expect(applyPatch(previous, { op: 'keep' })).toBe(previous);
    const next = { ...same, messages: [...same.messages, { messageId: 500, text: '新' }] };
    const patch = diffAnswers(previous, next);
    expect(patch).toEqual<FeedPatch>({
      op: 'object',
      changed: [['messages', { op: 'array', length: 501, changed: [[500, { op: 'put', value: next.messages[500] }]] }]],
    });
  });

  it('a patch for another shape of answer is refused', () => {
    expect(() => applyPatch([1], { op: 'object', changed: [] })).toThrow();
    expect(() => applyPatch({ a: 1 }, { op: 'array', length: 1, changed: [] })).toThrow();
    expect(() => applyPatch([1], { op: 'array', length: 3, changed: [[1, { op: 'put', value: 2 }]] })).toThrow();
  });
});
