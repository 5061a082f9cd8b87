// The service's notion of time. Leases, activity timers and timestamps read it, so tests
// and the control API can move time forward without waiting.

export interface Clock {
  now(): number;
  advance(ms: number): void;
}

/** Real time plus an offset that only grows. */
export class SystemClock implements Clock {
  private offsetMs = 0;
  now(): number {
    return Date.now() + this.offsetMs;
  }
  advance(ms: number): void {
    this.offsetMs += Math.max(0, ms);
  }
}

/** Time that moves only when told to. */
export class ManualClock implements Clock {
  constructor(private current = Date.UTC(2025, 0, 6, 2, 0, 0)) {}
  now(): number {
    return this.current;
  }
  advance(ms: number): void {
    this.current += Math.max(0, ms);
  }
}

export function isoTime(ms: number): string {
  return new Date(ms).toISOString();
}
