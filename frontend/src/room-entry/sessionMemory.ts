// What the console remembers of a game session across visits of its room and page reloads: one
// record per session and kind in the page's local storage. Only the most recently used sessions
// keep their records; older ones are dropped as newer ones are written.

export const REMEMBERED_SESSIONS = 20;
export const SESSION_INDEX_KEY = 'lumaro_console_sessions';
const RECORD_PREFIX = 'lumaro_console_session';

export type MemoryKind = 'events' | 'forwarded' | 'inactivity' | 'microphone';
const KINDS: readonly MemoryKind[] = ['events', 'forwarded', 'inactivity', 'microphone'];

export interface MemoryStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function recordKey(sessionId: number, kind: MemoryKind): string {
  return `${RECORD_PREFIX}:${sessionId}:${kind}`;
}

export class SessionMemory {
  constructor(
    private readonly storage: MemoryStorage | null,
    private readonly keep = REMEMBERED_SESSIONS,
  ) {}

  /** The record as it was written, or null when there is none or it cannot be read. */
  read(sessionId: number, kind: MemoryKind): unknown {
    try {
      const text = this.storage?.getItem(recordKey(sessionId, kind));
      return text ? (JSON.parse(text) as unknown) : null;
    } catch {
      return null;
    }
  }

  write(sessionId: number, kind: MemoryKind, value: unknown): void {
    if (!this.storage) return;
    try {
      this.touch(sessionId);
      this.storage.setItem(recordKey(sessionId, kind), JSON.stringify(value));
    } catch {
      // A full or refused storage keeps the record for this page only.
    }
  }

  /** Puts the session last in the index and drops the records of sessions beyond the limit. */
  private touch(sessionId: number): void {
    const storage = this.storage!;
    const index = this.index().filter((id) => id !== sessionId);
    index.push(sessionId);
    const dropped = index.splice(0, Math.max(0, index.length - this.keep));
    for (const id of dropped) for (const kind of KINDS) storage.removeItem(recordKey(id, kind));
    storage.setItem(SESSION_INDEX_KEY, JSON.stringify(index));
  }

  private index(): number[] {
    try {
      const parsed = JSON.parse(this.storage?.getItem(SESSION_INDEX_KEY) ?? '[]') as unknown;
      return Array.isArray(parsed) ? parsed.filter((id): id is number => Number.isSafeInteger(id)) : [];
    } catch {
      return [];
    }
  }
}

let shared: SessionMemory | null = null;

/** The memory of this window, in the page's local storage. */
export function sessionMemory(): SessionMemory {
  if (!shared) shared = new SessionMemory(typeof localStorage === 'undefined' ? null : localStorage);
  return shared;
}
