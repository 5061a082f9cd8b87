import type { RuntimeSnapshot } from '../types';

/** Shown as a failed poll when a runtime answer carries no session record. */
export const INVALID_SNAPSHOT_MESSAGE = '运行状态缺少场次信息';

/** Whether a runtime answer is a snapshot the page can hold: a record with a session record. */
export function isSnapshot(value: unknown): value is RuntimeSnapshot {
  if (typeof value !== 'object' || value === null) return false;
  const session = (value as { session?: unknown }).session;
  return typeof session === 'object' && session !== null;
}

/**
 * The snapshot to hold after `incoming` arrives: it replaces the held one unless its revision
 * is lower, so poll and control replies that cross each other leave the newest in place. An
 * answer without a session record never replaces anything.
 */
export function keepNewer(held: RuntimeSnapshot | null, incoming: unknown): RuntimeSnapshot | null {
  if (!isSnapshot(incoming)) return held;
  if (held === null) return incoming;
  return incoming.session.revision >= held.session.revision ? incoming : held;
}
