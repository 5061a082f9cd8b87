// Structural patches between two parsed JSON answers: `diffAnswers` says what changed from one
// answer to the next, `applyPatch` rebuilds the next answer from the previous one, keeping every
// unchanged object and array (and so the identity that memoised views compare) as it was.

/** What became of one value: kept, replaced, or an object or array with some parts changed. */
export type FeedPatch =
  | { op: 'keep' }
  | { op: 'put'; value: unknown }
  /** `keys` is the new key order, given only when the keys or their order changed. */
  | { op: 'object'; keys?: string[]; changed: [string, FeedPatch][] }
  /** The array cut or grown to `length`; every index not listed keeps its item. */
  | { op: 'array'; length: number; changed: [number, FeedPatch][] };

const KEEP: FeedPatch = { op: 'keep' };

type Record_ = Record<string, unknown>;

function isRecord(value: unknown): value is Record_ {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function sameKeys(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((key, i) => key === b[i]);
}

function diffArrays(previous: unknown[], next: unknown[]): FeedPatch {
  const changed: [number, FeedPatch][] = [];
  for (let i = 0; i < next.length; i++) {
    const patch = i < previous.length ? diffAnswers(previous[i], next[i]) : { op: 'put' as const, value: next[i] };
    if (patch.op !== 'keep') changed.push([i, patch]);
  }
  if (changed.length === 0 && previous.length === next.length) return KEEP;
  return { op: 'array', length: next.length, changed };
}

function diffRecords(previous: Record_, next: Record_): FeedPatch {
  const nextKeys = Object.keys(next);
  const changed: [string, FeedPatch][] = [];
  for (const key of nextKeys) {
    const patch = Object.hasOwn(previous, key)
      ? diffAnswers(previous[key], next[key])
      : { op: 'put' as const, value: next[key] };
    if (patch.op !== 'keep') changed.push([key, patch]);
  }
  const keysKept = sameKeys(Object.keys(previous), nextKeys);
  if (keysKept && changed.length === 0) return KEEP;
  return keysKept ? { op: 'object', changed } : { op: 'object', keys: nextKeys, changed };
}

/** The patch that turns `previous` into `next`; both are values as `JSON.parse` makes them. */
export function diffAnswers(previous: unknown, next: unknown): FeedPatch {
  if (previous === next) return KEEP;
  if (Array.isArray(previous) && Array.isArray(next)) return diffArrays(previous, next);
  if (isRecord(previous) && isRecord(next)) return diffRecords(previous, next);
  return { op: 'put', value: next };
}

// An own data property even for a key such as "__proto__", as JSON.parse makes it.
function setOwn(target: Record_ | unknown[], key: string | number, value: unknown) {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
}

function ownValue(source: Record_, key: string): unknown {
  return Object.hasOwn(source, key) ? source[key] : undefined;
}

/** The base does not have the shape the patch was made for. */
export const PATCH_MISMATCH_MESSAGE = 'feed patch does not fit the held answer';

/** `base` with `patch` applied; `base` itself is left as it was. */
export function applyPatch(base: unknown, patch: FeedPatch): unknown {
  switch (patch.op) {
    case 'keep':
      return base;
    case 'put':
      return patch.value;
    case 'array': {
      if (!Array.isArray(base)) throw new Error(PATCH_MISMATCH_MESSAGE);
      const out = base.slice(0, patch.length);
      for (const [index, part] of patch.changed) setOwn(out, index, applyPatch(base[index], part));
      if (out.length !== patch.length) throw new Error(PATCH_MISMATCH_MESSAGE);
      return out;
    }
    case 'object': {
      if (!isRecord(base)) throw new Error(PATCH_MISMATCH_MESSAGE);
      if (patch.keys === undefined) {
        const out: Record_ = { ...base };
        for (const [key, part] of patch.changed) setOwn(out, key, applyPatch(ownValue(base, key), part));
        return out;
      }
      const changed = new Map(patch.changed);
      const out: Record_ = {};
      for (const key of patch.keys) {
        const part = changed.get(key);
        setOwn(out, key, part ? applyPatch(ownValue(base, key), part) : ownValue(base, key));
      }
      return out;
    }
  }
}
