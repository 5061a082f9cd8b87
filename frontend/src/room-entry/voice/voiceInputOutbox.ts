// Recognised speech waiting to be filed as voice input: sent one at a time in the order spoken,
// a failed filing retried with the same idempotency key after a growing, capped pause, for as
// long as the voice link runs. What is still waiting when the link stops is handed back. An input
// carried over from an earlier link has no command of its own and is sent under the current one.
import type { VoiceCommand } from '../types';

/** Pause before the n-th retry: 1 s, 2 s, 4 s, 8 s, then 15 s each (over a minute by the 8th). */
export const FILING_RETRY_MS = [1_000, 2_000, 4_000, 8_000, 15_000];
/** Time limit of one filing request. */
export const FILING_TIME_LIMIT_MS = 15_000;

export interface PendingInput {
  key: string;
  text: string;
  /** The lease the speech was cut under; null for an input carried over from an earlier link. */
  command: VoiceCommand | null;
  /** Failed attempts so far. */
  failures: number;
}

export interface VoiceInputOutboxOptions {
  /** Files one input; rejects when the service did not confirm it. */
  send(input: PendingInput): Promise<void>;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** The input was filed. */
  filed(input: PendingInput): void;
  /** An attempt failed; the input is retried later. */
  failed(input: PendingInput, error: unknown): void;
  /** The number of inputs not yet filed changed. */
  waiting(count: number): void;
}

export function retryPauseMs(failures: number): number {
  return FILING_RETRY_MS[Math.min(failures, FILING_RETRY_MS.length) - 1] ?? FILING_RETRY_MS[0];
}

export class VoiceInputOutbox {
  private readonly pending: PendingInput[] = [];
  private sending = false;
  private retryTimer: unknown = null;
  private closed = false;

  constructor(private readonly options: VoiceInputOutboxOptions) {}

  get size(): number {
    return this.pending.length;
  }

  add(key: string, text: string, command: VoiceCommand | null): void {
    if (this.closed) return;
    this.pending.push({ key, text, command, failures: 0 });
    this.options.waiting(this.pending.length);
    this.pump();
  }

  /** Stops sending and retrying; returns the inputs that were not confirmed, oldest first. */
  close(): PendingInput[] {
    if (this.closed) return [];
    this.closed = true;
    this.options.clearTimeout(this.retryTimer);
    this.retryTimer = null;
    return this.pending.splice(0);
  }

  private pump(): void {
    if (this.closed || this.sending || this.retryTimer !== null) return;
    const head = this.pending[0];
    if (!head) return;
    this.sending = true;
    this.options.send(head).then(
      () => {
        this.sending = false;
        if (this.closed) return;
        this.pending.shift();
        this.options.waiting(this.pending.length);
        this.options.filed(head);
        this.pump();
      },
      (error: unknown) => {
        this.sending = false;
        if (this.closed) return;
        head.failures++;
        this.options.failed(head, error);
        this.retryTimer = this.options.setTimeout(() => {
          this.retryTimer = null;
          this.pump();
        }, retryPauseMs(head.failures));
      },
    );
  }
}
