import { failureText } from '../failure';
import { INVALID_SNAPSHOT_MESSAGE, isSnapshot } from './revision';
import type { Decision, RuntimeSnapshot } from '../types';

export const FEED_INTERVAL_MS = 1500;

export interface SessionPollerOptions {
  sessionId: number;
  /** `onRest` gets the whole answer when the first one came as its head. */
  fetchRuntime(sessionId: number, onRest?: (snapshot: RuntimeSnapshot) => void): Promise<RuntimeSnapshot>;
  fetchDecisions(sessionId: number): Promise<Decision[]>;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  onRuntime(snapshot: RuntimeSnapshot): void;
  onRuntimeError(text: string): void;
  onDecisions(decisions: Decision[]): void;
  onAuditError(text: string): void;
}

/**
 * The two polling feeds of a session: one tick at once, then one every 1500 ms on a fixed
 * interval; each feed skips a tick while its previous fetch is still out. A runtime answer
 * without a session record counts as a failed fetch.
 */
export class SessionPoller {
  private timer: unknown = null;
  private stopped = false;
  private runtimeInFlight = false;
  private decisionsInFlight = false;

  constructor(private readonly options: SessionPollerOptions) {}

  start(): void {
    this.tick();
    this.timer = this.options.setInterval(() => this.tick(), FEED_INTERVAL_MS);
  }

  stop(): void {
    this.stopped = true;
    this.options.clearInterval(this.timer);
  }

  private tick(): void {
    if (this.stopped) return;
    const { options } = this;
    if (!this.runtimeInFlight) {
      this.runtimeInFlight = true;
      const onRest = (snapshot: RuntimeSnapshot) =>
        !this.stopped && isSnapshot(snapshot) && options.onRuntime(snapshot);
      options
        .fetchRuntime(options.sessionId, onRest)
        .then(
          (snapshot) => {
            if (this.stopped) return;
            if (isSnapshot(snapshot)) options.onRuntime(snapshot);
            else options.onRuntimeError(failureText(new Error(INVALID_SNAPSHOT_MESSAGE)));
          },
          (error: unknown) => !this.stopped && options.onRuntimeError(failureText(error)),
        )
        .finally(() => (this.runtimeInFlight = false));
    }
    if (!this.decisionsInFlight) {
      this.decisionsInFlight = true;
      options
        .fetchDecisions(options.sessionId)
        .then(
          (decisions) => !this.stopped && options.onDecisions(Array.isArray(decisions) ? decisions : []),
          (error: unknown) => !this.stopped && options.onAuditError(failureText(error)),
        )
        .finally(() => (this.decisionsInFlight = false));
    }
  }
}
