import type { RuntimeSnapshot } from './types';

/**
 * The snapshot to hold after `incoming` arrives: it replaces the held one unless its revision
 * is lower, so poll and control replies that cross each other leave the newest in place.
 */
export function keepNewer(held: RuntimeSnapshot | null, incoming: RuntimeSnapshot): RuntimeSnapshot {
  if (held === null) return incoming;
  return incoming.session.revision >= held.session.revision ? incoming : held;
}
