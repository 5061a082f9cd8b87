// The page's feed client and the worker's side wired through a fake message port that delivers
// structured clones a task later, as a worker's port does.
import { describe, expect, it } from 'vitest';
import { ApiError } from '../../lib/apiClient';
import { failureText } from '../failure';
import { deferred, type Deferred } from '../testing/fakeVoice';
import { runtime } from '../testing/snapshots';
import { FeedConnection, type FeedPort } from './feedClient';
import { FeedWorkerCore, type FeedName, type FeedReply, type FeedRequest } from './feedWorkerCore';
import type { Message, RuntimeSnapshot } from '../types';

const later = () => new Promise((resolve) => setTimeout(resolve, 0));

function feedsThroughWorker() {
  const answers: {
    feed: FeedName;
    sessionId: number;
    token: string | null;
    reply: Deferred<unknown>;
    done: boolean;
  }[] = [];
  const pageFetches: string[] = [];
  const listeners = { message: [] as ((event: MessageEvent<FeedReply>) => void)[], error: [] as (() => void)[] };
  const core = new FeedWorkerCore(
    (reply) => {
      const copy = structuredClone(reply);
      setTimeout(() => listeners.message.forEach((l) => l({ data: copy } as MessageEvent<FeedReply>)), 0);
    },
    (feed, sessionId, token) => {
      const reply = deferred<unknown>();
      answers.push({ feed, sessionId, token, reply, done: false });
      return reply.promise;
    },
  );
  const port: FeedPort = {
    postMessage: (request: FeedRequest) => {
      const copy = structuredClone(request);
      setTimeout(() => core.handle(copy), 0);
    },
    addEventListener: (type: 'message' | 'error', listener: never) => listeners[type].push(listener),
  };
  let token: string | null = 'token-1';
  const connection = new FeedConnection(
    port,
    {
      fetchRuntime: async (id) => {
        pageFetches.push(`runtime ${id}`);
        return runtime('running', 99);
      },
      fetchDecisions: async (id) => {
        pageFetches.push(`decisions ${id}`);
        return [];
      },
    },
    () => token,
  );
  /** Answers the oldest fetch the worker made that is still out. */
  const answer = async (value: unknown, fail = false) => {
    while (!answers.some((a) => !a.done)) await later();
    const out = answers.find((a) => !a.done)!;
    out.done = true;
    if (fail) out.reply.reject(value);
    else out.reply.resolve(value);
    await later();
    await later();
    return out;
  };
  return {
    connection,
    answer,
    answers,
    pageFetches,
    setToken: (t: string | null) => (token = t),
    breakWorker: () => listeners.error.forEach((l) => l()),
  };
}

const line = (i: number): Message => ({ messageId: i, text: `第${i}句` });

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
