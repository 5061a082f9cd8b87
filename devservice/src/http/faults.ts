// Faults injected per route for tests and benchmarks: a delay before handling, an answer held
// back after handling (the request takes effect at once, its answer comes late), another status,
// a redirect, or a
// damaged body (dropped mid-way, wrong bytes of the same length, shorter or longer than its
// Content-Length, or trickled slowly). Each applies once, a given number of times, or until cleared.

import { badRequest } from './envelope.js';

export const faultKinds = [
  'delay',
  'late-answer',
  'status',
  'redirect',
  'drop',
  'wrong-bytes',
  'short-body',
  'long-body',
  'trickle',
] as const;
export type FaultKind = (typeof faultKinds)[number];

export const bodyFaultKinds: readonly FaultKind[] = [
  'drop',
  'wrong-bytes',
  'short-body',
  'long-body',
  'trickle',
];

export interface Fault {
  id: number;
  kind: FaultKind;
  route: string;
  method: string | null;
  /** Applications left; null until cleared. */
  remaining: number | null;
  delayMs: number;
  status: number;
  location: string | null;
  bytes: number | null;
  chunkBytes: number;
  intervalMs: number;
  hits: number;
}

function globToRegExp(glob: string): RegExp {
  let pattern = '';
  for (let i = 0; i < glob.length; i++) {
    const c = glob[i];
    if (c === '*' && glob[i + 1] === '*') {
      pattern += '.*';
      i++;
    } else if (c === '*') {
      pattern += '[^/]*';
    } else {
      pattern += c.replace(/[.+?^${}()|[\]\\]/g, '\\$&');
    }
  }
  return new RegExp(`^${pattern}$`);
}

function optionalInt(value: unknown, name: string, min: number, max: number): number | null {
  if (value === undefined || value === null) return null;
  if (!Number.isInteger(value) || (value as number) < min || (value as number) > max) {
    throw badRequest(`${name} 无效`);
  }
  return value as number;
}

export class FaultTable {
  private faults: Array<Fault & { matcher: RegExp }> = [];
  private nextId = 1;

  add(body: unknown): Fault {
    const b = (body ?? {}) as Record<string, unknown>;
    if (typeof b.kind !== 'string' || !faultKinds.includes(b.kind as FaultKind)) {
      throw badRequest(`kind 只能是 ${faultKinds.join('、')}`);
    }
    if (typeof b.route !== 'string' || !b.route.startsWith('/'))
      throw badRequest('route 必须以 / 开头');
    if (b.route.startsWith('/__dev')) throw badRequest('控制接口不能注入故障');
    const kind = b.kind as FaultKind;
    const times =
      b.untilCleared === true ? null : (optionalInt(b.times, 'times', 1, 1_000_000) ?? 1);
    const status = optionalInt(b.status, 'status', 100, 599) ?? (kind === 'redirect' ? 302 : 503);
    if (kind === 'redirect' && (status < 300 || status > 399))
      throw badRequest('重定向的 status 必须是 3xx');
    if (b.location !== undefined && typeof b.location !== 'string')
      throw badRequest('location 必须是文本');
    const fault: Fault = {
      id: this.nextId++,
      kind,
      route: b.route,
      method: typeof b.method === 'string' ? b.method.toUpperCase() : null,
      remaining: times,
      delayMs:
        optionalInt(b.delayMs, 'delayMs', 0, 600_000) ??
        (kind === 'delay' || kind === 'late-answer' ? 1000 : 0),
      status,
      location: (b.location as string | undefined) ?? null,
      bytes: optionalInt(b.bytes, 'bytes', 0, Number.MAX_SAFE_INTEGER),
      chunkBytes: optionalInt(b.chunkBytes, 'chunkBytes', 1, 64 * 1024 * 1024) ?? 1024,
      intervalMs: optionalInt(b.intervalMs, 'intervalMs', 0, 60_000) ?? 100,
      hits: 0,
    };
    this.faults.push({ ...fault, matcher: globToRegExp(fault.route) });
    return fault;
  }

  list(): Fault[] {
    return this.faults.map(({ matcher: _m, ...f }) => f);
  }

  remove(id: number): boolean {
    const before = this.faults.length;
    this.faults = this.faults.filter((f) => f.id !== id);
    return this.faults.length < before;
  }

  clear(): void {
    this.faults = [];
  }

  /** The first fault for this request, counted as used. */
  take(method: string, path: string): Fault | null {
    const index = this.faults.findIndex(
      (f) => (f.method === null || f.method === method) && f.matcher.test(path),
    );
    if (index < 0) return null;
    const fault = this.faults[index];
    fault.hits += 1;
    if (fault.remaining !== null) {
      fault.remaining -= 1;
      if (fault.remaining <= 0) this.faults.splice(index, 1);
    }
    const { matcher: _m, ...copy } = fault;
    return copy;
  }
}
