// The feeds' side on the page: asks the worker for each feed's answer and rebuilds the answer from
// the worker's patch on the last one it rebuilt, so that unchanged parts keep their identity.
// Failures come back as the errors the API client throws, with the same texts.
import { ApiError } from '../../lib/apiClient';
import { applyPatch, PATCH_MISMATCH_MESSAGE } from './feedPatch';
import type { FailureRecord, FeedName, FeedReply, FeedRequest } from './feedWorkerCore';
import type { FeedFetchers, SessionFeeds } from '../services';
import type { Decision, RuntimeSnapshot } from '../types';

/** What the page needs of a worker. */
export interface FeedPort {
  postMessage(request: FeedRequest): void;
  addEventListener(type: 'message', listener: (event: MessageEvent<FeedReply>) => void): void;
  addEventListener(type: 'error', listener: () => void): void;
}

const ERROR_KINDS: Record<string, new (message: string) => Error> = { TypeError, SyntaxError, RangeError };

/** The error that the worker's failure record stands for. */
export function failureFromRecord(record: FailureRecord): unknown {
  if (record.kind === 'refusal') return new ApiError(record.status, record.code, record.message);
  if (record.kind === 'thrown') return record.text;
  const error = new (ERROR_KINDS[record.name] ?? Error)(record.message);
  error.name = record.name;
  return error;
}

interface Pending {
  feed: FeedName;
  sessionId: number;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

class FeedChannel implements SessionFeeds {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly held = new Map<FeedName, { number: number; value: unknown }>();

  constructor(
    private readonly id: number,
    private readonly connection: FeedConnection,
  ) {}

  fetchRuntime = (sessionId: number) => this.fetch('runtime', sessionId) as Promise<RuntimeSnapshot>;
  fetchDecisions = (sessionId: number) => this.fetch('decisions', sessionId) as Promise<Decision[]>;

  close(): void {
    this.pending.clear();
    this.connection.closed(this.id);
  }

  private fetch(feed: FeedName, sessionId: number): Promise<unknown> {
    if (this.connection.broken) return this.connection.direct(feed, sessionId);
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { feed, sessionId, resolve, reject });
      this.connection.send({ type: 'fetch', channel: this.id, id, feed, sessionId, token: this.connection.token() });
    });
  }

  receive(reply: FeedReply): void {
    const waiting = this.pending.get(reply.id);
    if (!waiting) return;
    this.pending.delete(reply.id);
    if (!reply.ok) return waiting.reject(failureFromRecord(reply.failure));
    const held = this.held.get(reply.feed) ?? { number: 0, value: undefined };
    if (reply.from !== held.number) return waiting.reject(new Error(PATCH_MISMATCH_MESSAGE));
    let value: unknown;
    try {
      value = applyPatch(held.value, reply.patch);
    } catch (error) {
      return waiting.reject(error);
    }
    this.held.set(reply.feed, { number: reply.to, value });
    waiting.resolve(value);
  }

  /** The worker is gone: what is still out is fetched on the page instead. */
  takeOver(): void {
    for (const { feed, sessionId, resolve, reject } of this.pending.values()) {
      this.connection.direct(feed, sessionId).then(resolve, reject);
    }
    this.pending.clear();
  }
}

/**
 * The page's link to one feeds' worker, shared by every poller; each poller gets a channel of its
 * own. Should the worker fail (it could not load, or it broke), the feeds are fetched on the page
 * from then on.
 */
export class FeedConnection {
  private nextChannel = 1;
  private readonly channels = new Map<number, FeedChannel>();
  broken = false;

  constructor(
    private readonly port: FeedPort,
    private readonly fetchers: FeedFetchers,
    readonly token: () => string | null,
  ) {
    port.addEventListener('message', (event) => this.channels.get(event.data.channel)?.receive(event.data));
    port.addEventListener('error', () => {
      this.broken = true;
      for (const channel of this.channels.values()) channel.takeOver();
    });
  }

  open(): SessionFeeds {
    const id = this.nextChannel++;
    const channel = new FeedChannel(id, this);
    this.channels.set(id, channel);
    this.send({ type: 'open', channel: id });
    return channel;
  }

  send(request: FeedRequest): void {
    if (!this.broken) this.port.postMessage(request);
  }

  closed(id: number): void {
    this.channels.delete(id);
    this.send({ type: 'close', channel: id });
  }

  direct(feed: FeedName, sessionId: number): Promise<unknown> {
    return feed === 'runtime' ? this.fetchers.fetchRuntime(sessionId) : this.fetchers.fetchDecisions(sessionId);
  }
}
