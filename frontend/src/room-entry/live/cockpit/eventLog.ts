// The session's event log: time-stamped notices of the voice link, filed voice inputs, control
// actions and feed failures, newest first, at most the newest 500 entries.

export const EVENT_LOG_LIMIT = 500;

export type EventKind = 'notice' | 'voice' | 'control' | 'feed';

export interface EventEntry {
  /** Increasing number of the entry within the log, a stable key for the list. */
  seq: number;
  /** Milliseconds since the epoch. */
  at: number;
  kind: EventKind;
  text: string;
}

export interface EventOptions {
  /**
   * Entries of a running count (the media preparation's "n / m") share a key: a new one replaces
   * the newest entry when that has the same key, so the count takes one line, not hundreds.
   */
  replaceKey?: string;
}

export class EventLog {
  private list: EventEntry[] = [];
  private keyOfNewest: string | undefined;
  private seq = 0;
  private readonly newestOfKind: Partial<Record<EventKind, number>> = {};
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly now: () => number,
    private readonly limit = EVENT_LOG_LIMIT,
  ) {}

  /** For `useSyncExternalStore`: a new array after every change, newest first. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly entries = (): readonly EventEntry[] => this.list;

  /** The number of the newest entry of a kind, 0 before the first; the bound does not lower it. */
  newestSeq(kind: EventKind): number {
    return this.newestOfKind[kind] ?? 0;
  }

  add(kind: EventKind, text: string, options: EventOptions = {}): void {
    if (!text) return;
    const entry: EventEntry = { seq: ++this.seq, at: this.now(), kind, text };
    const replace = options.replaceKey !== undefined && options.replaceKey === this.keyOfNewest;
    const rest = replace ? this.list.slice(1) : this.list;
    this.list = [entry, ...rest.slice(0, this.limit - 1)];
    this.keyOfNewest = options.replaceKey;
    this.newestOfKind[kind] = entry.seq;
    for (const listener of this.listeners) listener();
  }
}
