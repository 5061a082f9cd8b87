// The feeds' side on the page: asks the worker for each feed's answer and rebuilds the answer from
// the worker's patch on the last one it rebuilt, so that unchanged parts keep their identity.
// Failures come back as the errors the API client throws, with the same texts.
import { ApiError } from '../../lib/apiClient';
import { fillHead } from './feedHead';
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

type RestListener = (value: never) => void;

interface Pending {
  feed: FeedName;
  sessionId: number;
  onRest?: RestListener;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/** A feed's last answer as rebuilt here; `head` while only its head is in, the rest owed. */
interface Held {
  number: number;
  value: unknown;
  head?: { sessionId: number; onRest?: RestListener; asked?: boolean };
}

type OkReply = Extract<FeedReply, { ok: true }>;
type RestReply = Extract<FeedReply, { rest: number }>;

class FeedChannel implements SessionFeeds {
  private nextId = 1;
  private closed = false;
  private readonly pending = new Map<number, Pending>();
  private readonly held = new Map<FeedName, Held>();

  constructor(
    private readonly id: number,
    private readonly connection: FeedConnection,
  ) {}

  fetchRuntime = (sessionId: number, onRest?: (snapshot: RuntimeSnapshot) => void) =>
    this.fetch('runtime', sessionId, onRest as RestListener | undefined) as Promise<RuntimeSnapshot>;
  fetchDecisions = (sessionId: number) => this.fetch('decisions', sessionId) as Promise<Decision[]>;

  drawn(): void {
    for (const [feed, held] of this.held) {
      if (held.head && !held.head.asked) {
        held.head.asked = true;
        this.connection.send({ type: 'rest', channel: this.id, feed });
      }
    }
  }

  close(): void {
    this.closed = true;
    this.pending.clear();
    this.held.clear();
    this.connection.closed(this.id);
  }

  private fetch(feed: FeedName, sessionId: number, onRest?: RestListener): Promise<unknown> {
    if (this.connection.broken) return this.connection.direct(feed, sessionId);
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { feed, sessionId, onRest, resolve, reject });
      this.connection.send({ type: 'fetch', channel: this.id, id, feed, sessionId, token: this.connection.token() });
    });
  }

  receive(reply: FeedReply): void {
    if ('rest' in reply) return this.takeRest(reply);
    const waiting = this.pending.get(reply.id);
    if (!waiting) return;
    this.pending.delete(reply.id);
    if (!reply.ok) return waiting.reject(failureFromRecord(reply.failure));
    let value: unknown;
    try {
      value = this.rebuild(reply);
    } catch (error) {
      // The feed starts again from a whole answer.
      this.held.delete(reply.feed);
      this.connection.send({ type: 'forget', channel: this.id, feed: reply.feed });
      return waiting.reject(error);
    }
    const head = reply.head && { sessionId: waiting.sessionId, onRest: waiting.onRest };
    this.held.set(reply.feed, { number: reply.to, value, head });
    waiting.resolve(value);
  }

  private rebuild(reply: OkReply): unknown {
    const held = this.held.get(reply.feed) ?? { number: 0, value: undefined };
    // A patch is made against a whole answer, never against a head.
    if (reply.from !== held.number || (reply.from !== 0 && held.head)) throw new Error(PATCH_MISMATCH_MESSAGE);
    const value = applyPatch(held.value, reply.patch);
    return reply.head ? fillHead(value, reply.head) : value;
  }

  /** Holds the whole answer that the rest makes of the held head and hands it to the fetch's listener. */
  private takeRest({ feed, rest, patch }: RestReply): void {
    const held = this.held.get(feed);
    if (!held?.head || held.number !== rest) return;
    let value: unknown;
    try {
      value = applyPatch(held.value, patch);
    } catch {
      // The head stays shown until the feed's next answer, which comes whole.
      this.held.delete(feed);
      this.connection.send({ type: 'forget', channel: this.id, feed });
      return;
    }
    this.held.set(feed, { number: held.number, value });
    held.head.onRest?.(value as never);
  }

  /** The worker is gone: what is still out, and the rest of a head, is fetched on the page instead. */
  takeOver(): void {
    for (const { feed, sessionId, resolve, reject } of this.pending.values()) {
      this.connection.direct(feed, sessionId).then(resolve, reject);
    }
    this.pending.clear();
    for (const [feed, held] of this.held) {
      if (!held.head) continue;
      const { sessionId, onRest } = held.head;
      this.connection.direct(feed, sessionId).then(
        (value) => {
          if (!this.closed && this.held.get(feed) === held) {
            this.held.delete(feed);
            onRest?.(value as never);
          }
        },
        // The feed's next poll fetches it again and shows its failure.
        () => {},
      );
    }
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
