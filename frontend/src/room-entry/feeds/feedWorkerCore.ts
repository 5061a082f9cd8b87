// The feeds' side that runs in the worker: fetches and parses a feed's answer, keeps the last
// answer of each feed of each channel, and replies with the patch from that answer to the new
// one, or with the failure. Free of worker globals, so tests drive it directly.
import { gameSessionDecisionsPath, gameSessionRuntimePath } from '../../api';
import { ApiError, authorizedRequest } from '../../lib/apiClient';
import { diffAnswers, type FeedPatch } from './feedPatch';

export type FeedName = 'runtime' | 'decisions';

/** Messages from the page. A channel is one poller's pair of feeds; ids count its fetches. */
export type FeedRequest =
  | { type: 'open'; channel: number }
  | { type: 'fetch'; channel: number; id: number; feed: FeedName; sessionId: number; token: string | null }
  | { type: 'close'; channel: number };

/** A failure as it crosses to the page: the error's kind and message, and a refusal's status and code. */
export type FailureRecord =
  | { kind: 'refusal'; status: number; code: string | undefined; message: string }
  | { kind: 'error'; name: string; message: string }
  | { kind: 'thrown'; text: string };

/**
 * Messages to the page: the patch from the answer numbered `from` (0: none yet) to the answer
 * numbered `to` of the same feed, or the fetch's failure (the held answer stays).
 */
export type FeedReply =
  | { channel: number; id: number; feed: FeedName; ok: true; from: number; to: number; patch: FeedPatch }
  | { channel: number; id: number; feed: FeedName; ok: false; failure: FailureRecord };

export type FetchAnswer = (feed: FeedName, sessionId: number, token: string | null) => Promise<unknown>;

/** The page's API client, with the token the page handed over. */
export const fetchFeedAnswer: FetchAnswer = (feed, sessionId, token) =>
  authorizedRequest(
    feed === 'runtime' ? gameSessionRuntimePath(sessionId) : gameSessionDecisionsPath(sessionId),
    {},
    token,
  );

export function failureRecord(error: unknown): FailureRecord {
  if (error instanceof ApiError) {
    return { kind: 'refusal', status: error.status, code: error.code, message: error.message };
  }
  if (error instanceof Error) return { kind: 'error', name: error.name, message: error.message };
  return { kind: 'thrown', text: String(error) };
}

interface HeldAnswer {
  number: number;
  value: unknown;
}

export class FeedWorkerCore {
  // Open channels and the last answer of each of their feeds.
  private readonly channels = new Map<number, Map<FeedName, HeldAnswer>>();

  constructor(
    private readonly post: (reply: FeedReply) => void,
    private readonly fetchAnswer: FetchAnswer = fetchFeedAnswer,
  ) {}

  handle(request: FeedRequest): void {
    if (request.type === 'open') this.channels.set(request.channel, new Map());
    else if (request.type === 'close') this.channels.delete(request.channel);
    else void this.fetch(request);
  }

  private async fetch({ channel, id, feed, sessionId, token }: Extract<FeedRequest, { type: 'fetch' }>) {
    if (!this.channels.has(channel)) return;
    let value: unknown;
    try {
      value = await this.fetchAnswer(feed, sessionId, token);
    } catch (error) {
      if (this.channels.has(channel)) this.post({ channel, id, feed, ok: false, failure: failureRecord(error) });
      return;
    }
    // Answers that arrive after the channel closed are dropped.
    const held = this.channels.get(channel);
    if (!held) return;
    const previous = held.get(feed) ?? { number: 0, value: undefined };
    const patch = previous.number === 0 ? { op: 'put' as const, value } : diffAnswers(previous.value, value);
    const next = { number: previous.number + 1, value };
    held.set(feed, next);
    this.post({ channel, id, feed, ok: true, from: previous.number, to: next.number, patch });
  }
}
