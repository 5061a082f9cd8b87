// The session's event log: time-stamped notices of the voice link, filed voice inputs, control
// actions and feed failures, newest first, at most the newest 500 entries. A notice that repeats
// one of the newest few (the link's "播报完成…" after every line) folds into it: one entry with a
// count and the time of its newest repeat.

export const EVENT_LOG_LIMIT = 500;
/** How many of the newest entries a repeated notice is looked for in. */
export const FOLD_WINDOW = 4;

export type EventKind = 'notice' | 'voice' | 'control' | 'feed';

export interface EventEntry {
  /** Increasing number of the entry within the log, a stable key for the list. */
  seq: number;
  /** Milliseconds since the epoch. */
  at: number;
  kind: EventKind;
  text: string;
  /** How many times the entry happened; 1 unless repeats were folded into it. */
  count: number;
}

/**
 * Where a log keeps its entries between page visits, and the newest entry copied into the host
 * log, so that a reload does not copy them again; reading and writing may fail silently.
 */
export interface EventStore {
  load(): readonly EventEntry[];
  save(entries: readonly EventEntry[]): void;
  loadForwarded?(): unknown;
  saveForwarded?(seq: number): void;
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
  private forwarded = 0;

  constructor(
    private readonly now: () => number,
    private readonly limit = EVENT_LOG_LIMIT,
    private readonly store: EventStore | null = null,
  ) {
    this.list = (store?.load() ?? []).slice(0, limit);
    for (const entry of this.list) {
      this.seq = Math.max(this.seq, entry.seq);
      this.newestOfKind[entry.kind] = Math.max(this.newestOfKind[entry.kind] ?? 0, entry.seq);
    }
    // A number beyond the kept entries (their record lost) would hide the entries to come.
    const forwarded = store?.loadForwarded?.();
    if (Number.isSafeInteger(forwarded) && (forwarded as number) > 0)
      this.forwarded = Math.min(forwarded as number, this.seq);
  }

  /** The newest entry copied into the host log; kept with the entries, so a reload knows it too. */
  get forwardedSeq(): number {
    return this.forwarded;
  }

  set forwardedSeq(seq: number) {
    this.forwarded = seq;
    this.store?.saveForwarded?.(seq);
  }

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
    const replace = options.replaceKey !== undefined && options.replaceKey === this.keyOfNewest;
    let rest = replace ? this.list.slice(1) : this.list;
    let count = 1;
    const repeated = replace || kind !== 'notice' ? -1 : this.repeatOf(text);
    if (repeated >= 0) {
      count += rest[repeated].count;
      rest = [...rest.slice(0, repeated), ...rest.slice(repeated + 1)];
    }
    const entry: EventEntry = { seq: ++this.seq, at: this.now(), kind, text, count };
    this.list = [entry, ...rest.slice(0, this.limit - 1)];
    this.keyOfNewest = options.replaceKey;
    this.newestOfKind[kind] = entry.seq;
    this.store?.save(this.list);
    for (const listener of this.listeners) listener();
  }

  /** Index of the notice with this text among the newest few entries, or -1. */
  private repeatOf(text: string): number {
    return this.list.slice(0, FOLD_WINDOW).findIndex((entry) => entry.kind === 'notice' && entry.text === text);
  }
}

const KINDS: readonly EventKind[] = ['notice', 'voice', 'control', 'feed'];

/** The entries of a stored list that are whole entries; anything else in it is left out. */
export function readEntries(stored: unknown): EventEntry[] {
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (entry): entry is EventEntry =>
      typeof entry === 'object' &&
      entry !== null &&
      Number.isSafeInteger(entry.seq) &&
      Number.isFinite(entry.at) &&
      KINDS.includes(entry.kind) &&
      typeof entry.text === 'string' &&
      Number.isSafeInteger(entry.count) &&
      entry.count > 0,
  );
}
