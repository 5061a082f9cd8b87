// The feeds' side that runs in the worker: fetches and parses a feed's answer, keeps the last
// answer of each feed of each channel, and replies with the patch from that answer to the new
// one, or with the failure. Free of worker globals, so tests drive it directly.
import { gameSessionDecisionsPath, gameSessionRuntimePath } from '../../api';
import { ApiError, authorizedRequest } from '../../lib/apiClient';
import { splitAnswer, type HeadLines } from './feedHead';
import { diffAnswers, type FeedPatch } from './feedPatch';

export type FeedName = 'runtime' | 'decisions';

/**
 * Messages from the page. A channel is one poller's pair of feeds; ids count its fetches. `rest`
 * asks for the rest of a feed's answer that came as a head; `forget` makes the feed's next answer
 * come whole (the page could not take the last one in).
 */
export type FeedRequest =
  | { type: 'open'; channel: number }
  | { type: 'fetch'; channel: number; id: number; feed: FeedName; sessionId: number; token: string | null }
  | { type: 'rest'; channel: number; feed: FeedName }
  | { type: 'forget'; channel: number; feed: FeedName }
  | { type: 'close'; channel: number };

/** A failure as it crosses to the page: the error's kind and message, and a refusal's status and code. */
export type FailureRecord =
  | { kind: 'refusal'; status: number; code: string | undefined; message: string }
  | { kind: 'error'; name: string; message: string }
  | { kind: 'thrown'; text: string };

/**
 * Messages to the page: the patch from the answer numbered `from` (0: none yet) to the answer
 * numbered `to` of the same feed (with `head` when it is only the head of that answer), or the
 * fetch's failure (the held answer stays); and the rest of answer `rest` that came as a head,
 * always before the feed's next answer.
 */
export type FeedReply =
  | {
      channel: number;
      id: number;
      feed: FeedName;
      ok: true;
      from: number;
      to: number;
      patch: FeedPatch;
      head?: HeadLines;
    }
  | { channel: number; id: number; feed: FeedName; ok: false; failure: FailureRecord }
  | { channel: number; feed: FeedName; rest: number; patch: FeedPatch };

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
  /** The rest still owed to the page, when the page has only the head of this answer. */
  rest?: FeedPatch;
  /** Set once the page could not take an answer in: from then on every first answer comes whole. */
  whole?: boolean;
}

const FORGOTTEN: HeldAnswer = { number: 0, value: undefined, whole: true };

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
    else if (request.type === 'rest') this.sendRest(request.channel, request.feed);
    else if (request.type === 'forget') this.channels.get(request.channel)?.set(request.feed, FORGOTTEN);
    else void this.fetch(request);
  }

  private sendRest(channel: number, feed: FeedName): void {
    const held = this.channels.get(channel)?.get(feed);
    if (!held?.rest) return;
    const patch = held.rest;
    delete held.rest;
    this.post({ channel, feed, rest: held.number, patch });
  }

  private async fetch({ channel, id, feed, sessionId, token }: Extract<FeedRequest, { type: 'fetch' }>) {
    if (!this.channels.has(channel)) return;
    let value: unknown;
    try {
      value = await this.fetchAnswer(feed, sessionId, token);
    } catch (error) {
      if (!this.channels.has(channel)) return;
      // The page takes the rest of the last answer before whatever follows it.
      this.sendRest(channel, feed);
      this.post({ channel, id, feed, ok: false, failure: failureRecord(error) });
      return;
    }
    // Answers that arrive after the channel closed are dropped.
    const held = this.channels.get(channel);
    if (!held) return;
    this.sendRest(channel, feed);
    const previous = held.get(feed) ?? { number: 0, value: undefined };
    const to = previous.number + 1;
    if (previous.number > 0) {
      held.set(feed, { number: to, value });
      this.post({ channel, id, feed, ok: true, from: previous.number, to, patch: diffAnswers(previous.value, value) });
      return;
    }
    // A first answer of a long session goes as its head; the rest waits for the page to ask.
    const split = feed === 'runtime' && !previous.whole ? splitAnswer(value) : null;
    held.set(feed, { number: to, value, rest: split?.rest, whole: previous.whole });
    const patch: FeedPatch = { op: 'put', value: split ? split.head : value };
    this.post({ channel, id, feed, ok: true, from: 0, to, patch, ...(split && { head: split.lines }) });
  }
}
