// The page's feed client and the worker's side wired through a fake message port that delivers
// structured clones a task later, as a worker's port does.
import { describe, expect, it } from 'vitest';
import { ApiError } from '../../lib/apiClient';
import { failureText } from '../failure';
import {
  feedsThroughWorker,
  later,
  line,
  longAnswer,
  withLine,
  type FeedsThroughWorker,
} from '../testing/fakeFeedWorker';
import { runtime } from '../testing/snapshots';
import { HEAD_MESSAGES, isPendingMessage } from './feedHead';
import type { FeedReply } from './feedWorkerCore';
import type { SessionFeeds } from '../services';
import type { RuntimeSnapshot } from '../types';

describe('feeds through the worker', () => {
  it('rebuilds each answer from the last one, keeping what did not change, with the token of each fetch', async () => {
    const { connection, answer, setToken } = feedsThroughWorker();
    const feeds = connection.open();
    const first = runtime('running', 3, { messages: [line(0), line(1)] });
    const one = feeds.fetchRuntime(41);
    const asked = await answer(first);
    const held = await one;
    expect(held).toEqual(first);
    expect(asked).toMatchObject({ feed: 'runtime', sessionId: 41, token: 'token-1' });

    setToken('token-2');
    const second = { ...first, session: { ...first.session, revision: 4 }, messages: [line(0), line(1), line(2)] };
    const two = feeds.fetchRuntime(41);
    expect(await answer(structuredClone(second))).toMatchObject({ token: 'token-2' });
    const rebuilt = await two;
    expect(rebuilt).toEqual(second);
    expect(rebuilt.package).toBe(held.package);
    expect(rebuilt.messages![1]).toBe(held.messages![1]);

    // The same answer again is the very same object; the decisions feed keeps its own answers.
    const three = feeds.fetchRuntime(41);
    await answer(structuredClone(second));
    expect(await three).toBe(rebuilt);
    const decisions = feeds.fetchDecisions(41);
    await answer([{ decisionId: 'd1', status: 'committed' }]);
    expect(await decisions).toEqual([{ decisionId: 'd1', status: 'committed' }]);
  });

  it.each<[string, unknown, string]>([
    ['a refusal', new ApiError(503, 'UNAVAILABLE', '服务暂不可用'), 'Error: 服务暂不可用'],
    ['a network failure', new TypeError('Failed to fetch'), 'Error: 无法连接服务，请检查网络后重试'],
    ['a fault of the page', new TypeError('x is not a function'), 'TypeError: x is not a function'],
    [
      'a body that is not JSON',
      new SyntaxError('Unexpected token < in JSON'),
      'SyntaxError: Unexpected token < in JSON',
    ],
    ['a configuration error', new Error('VITE_API_BASE_URL 不是有效 URL'), 'Error: VITE_API_BASE_URL 不是有效 URL'],
    ['something thrown that is no error', 'boom', 'Error: boom'],
  ])('%s comes back as the same failure, and the next answer still rebuilds', async (_name, error, text) => {
    const { connection, answer } = feedsThroughWorker();
    const feeds = connection.open();
    const first = runtime('running', 3, { messages: [line(0)] });
    const held = feeds.fetchRuntime(41);
    await answer(first);
    await held;
    const failing = feeds.fetchRuntime(41).catch((e: unknown) => e);
    await answer(error, true);
    const failure = await failing;
    expect(failureText(failure)).toBe(text);
    if (error instanceof ApiError) {
      expect(failure).toBeInstanceOf(ApiError);
      expect(failure).toMatchObject({ status: 503, code: 'UNAVAILABLE', message: '服务暂不可用' });
    }
    const next = { ...first, messages: [line(0), line(1)] };
    const after = feeds.fetchRuntime(41);
    await answer(structuredClone(next));
    expect(await after).toEqual(next);
  });

  it('drops the answers of closed feeds, and new feeds start from a whole answer', async () => {
    const { connection, answer } = feedsThroughWorker();
    const old = connection.open();
    let settled = false;
    void old.fetchRuntime(41).then(() => (settled = true));
    const out = answer(runtime('running', 3));
    await later();
    old.close();
    await out;
    await later();
    expect(settled).toBe(false);

    const fresh = connection.open();
    const next = runtime('running', 5);
    const got = fresh.fetchRuntime(42);
    expect(await answer(next)).toMatchObject({ sessionId: 42 });
    expect(await got).toEqual(next);
  });

  it('fetches on the page when the worker fails, for what is still out and from then on', async () => {
    const { connection, breakWorker, pageFetches, answers } = feedsThroughWorker();
    const feeds = connection.open();
    const out = feeds.fetchRuntime(41);
    await later();
    await later();
    breakWorker();
    const snapshot: RuntimeSnapshot = await out;
    expect(snapshot.session.revision).toBe(99);
    await feeds.fetchDecisions(41);
    expect(pageFetches).toEqual(['runtime 41', 'decisions 41']);
    expect(answers).toHaveLength(1);
  });
});

const pending = (snapshot: RuntimeSnapshot) => snapshot.messages!.filter(isPendingMessage).length;

describe('a long session entered: the first answer as its head, then the rest', () => {
  it('draws the head with every message in its place, then takes the whole in, and rebuilds the next answer from it', async () => {
    const { connection, answer, draw } = feedsThroughWorker();
    const feeds = connection.open();
    const whole = longAnswer();
    const rests: RuntimeSnapshot[] = [];
    const first = feeds.fetchRuntime(41, (s) => rests.push(s));
    await answer(structuredClone(whole));
    const head = await first;
    const count = whole.messages!.length;
    expect(head.messages).toHaveLength(count);
    head.messages!.forEach((message, i) => {
      const inFull = i >= count - HEAD_MESSAGES || i === 5;
      expect(isPendingMessage(message)).toBe(!inFull);
      const { messageId, replyToEventId } = whole.messages![i];
      expect(message).toMatchObject(inFull ? whole.messages![i] : { messageId, replyToEventId });
    });
    expect({ ...head, messages: [] }).toEqual({ ...whole, messages: [] });
    expect(rests).toEqual([]);

    await draw(feeds);
    expect(rests).toHaveLength(1);
    expect(rests[0]).toEqual(whole);
    expect(pending(rests[0])).toBe(0);
    expect(rests[0].package).toBe(head.package);

    const next = withLine(whole, 4);
    const second = feeds.fetchRuntime(41, (s) => rests.push(s));
    await answer(structuredClone(next));
    const rebuilt = await second;
    expect(rebuilt).toEqual(next);
    expect(rebuilt.messages![0]).toBe(rests[0].messages![0]);
    expect(rests).toHaveLength(1);
  });

  it.each([
    ['answered', false],
    ['failed', true],
  ])('gives the page the rest before a poll that is %s while the head is still being drawn', async (_name, fails) => {
    const { connection, answer, draw } = feedsThroughWorker();
    const feeds = connection.open();
    const whole = longAnswer();
    const seen: string[] = [];
    const note = (what: string) => (s: RuntimeSnapshot) => seen.push(`${what} ${s.session.revision} ${pending(s)}`);
    const first = feeds.fetchRuntime(41, note('rest'));
    await answer(structuredClone(whole));
    await first;
    const next = withLine(whole, 4);
    const second = feeds.fetchRuntime(41).then(note('poll'), () => seen.push('failed'));
    await answer(fails ? new TypeError('Failed to fetch') : structuredClone(next), fails);
    await second;
    // The frame comes late, and asks for a rest that the page already has.
    await draw(feeds);
    expect(seen).toEqual(['rest 3 0', fails ? 'failed' : 'poll 4 0']);
    const third = feeds.fetchRuntime(41);
    await answer(structuredClone(next));
    expect(await third).toEqual(next);
  });

  it.each<[string, (feeds: SessionFeeds, world: FeedsThroughWorker) => void, number[]]>([
    // The page fetches the whole answer itself.
    ['the worker breaks before the rest', (_feeds, world) => world.breakWorker(), [99]],
    // The head stays until the next answer, which comes whole.
    ['the rest does not fit the head', () => {}, []],
    ['the room is left before the rest', (feeds) => feeds.close(), []],
  ])('%s: no line is lost or shown twice', async (name, act, restRevisions) => {
    const replies: FeedReply[] = [];
    const world = feedsThroughWorker({
      tamper: (reply) => {
        replies.push(reply);
        const misfit = name.includes('not fit') && 'rest' in reply;
        return misfit ? { ...reply, patch: { op: 'array', length: 0, changed: [] } } : reply;
      },
    });
    const feeds = world.connection.open();
    const whole = longAnswer();
    const rests: number[] = [];
    const first = feeds.fetchRuntime(41, (s) => rests.push(s.session.revision));
    await world.answer(structuredClone(whole));
    await first;
    act(feeds, world);
    await world.draw(feeds);
    await later();
    expect(rests).toEqual(restRevisions);
    if (name.includes('left')) {
      expect(replies.filter((r) => 'rest' in r)).toEqual([]);
      return;
    }
    const next = withLine(whole, 4);
    const second = feeds.fetchRuntime(41);
    if (!world.connection.broken) await world.answer(structuredClone(next));
    const after = await second;
    expect(pending(after)).toBe(0);
    if (world.connection.broken) return expect(after.session.revision).toBe(99);
    expect(after).toEqual(next);
    // The worker forgot the answer that the page could not complete: the next one came whole.
    expect(replies.at(-1)).toMatchObject({ ok: true, from: 0 });
  });
});
