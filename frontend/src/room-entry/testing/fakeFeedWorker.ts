// The page's feed client and the worker's side wired through a fake message port that delivers
// structured clones a task later, as a worker's port does; and a session long enough for its
// first answer to come as a head.
import { FeedConnection, type FeedPort } from '../feeds/feedClient';
import { SPLIT_FROM_MESSAGES } from '../feeds/feedHead';
import { FeedWorkerCore, type FeedName, type FeedReply, type FeedRequest } from '../feeds/feedWorkerCore';
import type { SessionFeeds } from '../services';
import type { Message, RuntimeSnapshot } from '../types';
import { deferred, type Deferred } from './fakeVoice';
import { runtime } from './snapshots';

export const later = () => new Promise((resolve) => setTimeout(resolve, 0));

/** `tamper` may change a reply on its way to the page. */
export function feedsThroughWorker({ tamper = (reply: FeedReply) => reply } = {}) {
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
      const copy = tamper(structuredClone(reply));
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
    /** The page has drawn what `feeds` gave it. */
    draw: async (feeds: SessionFeeds) => {
      feeds.drawn();
      await later();
      await later();
    },
  };
}

export type FeedsThroughWorker = ReturnType<typeof feedsThroughWorker>;

export const line = (i: number): Message => ({ messageId: i, text: `第${i}句` });

/**
 * A session long enough for its first answer to come as a head: every tenth line answers a
 * question, the last question is still open, and one early line plays a fixed recording.
 */
export function longAnswer(count = SPLIT_FROM_MESSAGES + 40): RuntimeSnapshot {
  const messages: Message[] = Array.from({ length: count }, (_, i) => ({
    messageId: `m${i}`,
    text: `第${i}句`,
    audience: { public: i % 3 !== 0 },
    replyToEventId: i % 10 === 0 ? `e${i}` : null,
    ...(i === 5 && { audioAsset: { assetId: 'b'.repeat(64) } }),
  }));
  const asked = (eventId: string) => ({
    event: { eventId, participantId: '1', receivedAt: '2026-03-04T16:07:09Z', type: 'public_chat', text: eventId },
  });
  const questions = [
    ...messages.filter((m) => m.replyToEventId).map((m) => asked(String(m.replyToEventId))),
    asked('open'),
  ];
  return runtime('running', 3, { messages, questions });
}

export const withLine = (answer: RuntimeSnapshot, revision: number): RuntimeSnapshot => ({
  ...answer,
  session: { ...answer.session, revision },
  messages: [...answer.messages!, line(answer.messages!.length)],
});
