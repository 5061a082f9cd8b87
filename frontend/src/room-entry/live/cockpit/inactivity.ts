// Time since the table last did something, the way game-master consoles show it: neutral under
// three minutes, yellow from three, red from five. The time stands still while the session is
// paused and starts again from where it stood.
import type { Decision, RuntimeSnapshot } from '../../types';

export const WARN_AFTER_MS = 3 * 60_000;
export const ALERT_AFTER_MS = 5 * 60_000;

export type InactivityLevel = 'calm' | 'warn' | 'alert';

export function inactivityLevel(idleMs: number): InactivityLevel {
  if (idleMs >= ALERT_AFTER_MS) return 'alert';
  if (idleMs >= WARN_AFTER_MS) return 'warn';
  return 'calm';
}

/** Whole minutes and seconds, the minutes not wrapped into hours ("07:05", "63:00"). */
export function formatIdle(idleMs: number): string {
  const seconds = Math.max(0, Math.floor(idleMs / 1000));
  return `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}

/**
 * A mark that changes whenever the table does something visible in the snapshot or the decision
 * list: a new message, question or decision record. Filed voice inputs come from the voice link.
 */
export function tableActivityMark(snapshot: RuntimeSnapshot | null, decisions: Decision[]): string {
  const messages = snapshot?.messages ?? [];
  const questions = snapshot?.questions ?? [];
  return [
    messages.length,
    messages.at(-1)?.messageId ?? '',
    questions.length,
    questions.at(-1)?.event?.eventId ?? '',
    decisions.length,
    decisions[0]?.decisionId ?? '',
  ].join('|');
}

export class InactivityClock {
  /** Idle time gathered before the current running stretch began. */
  private banked = 0;
  /** Start of the current running stretch, or null while paused. */
  private since: number | null;

  constructor(
    private readonly now: () => number,
    paused = false,
  ) {
    this.since = paused ? null : now();
  }

  get paused(): boolean {
    return this.since === null;
  }

  /** The table did something: the time starts from zero (and stays at zero while paused). */
  activity(): void {
    this.banked = 0;
    if (this.since !== null) this.since = this.now();
  }

  pause(): void {
    if (this.since === null) return;
    this.banked += this.now() - this.since;
    this.since = null;
  }

  resume(): void {
    if (this.since === null) this.since = this.now();
  }

  idleMs(): number {
    return this.banked + (this.since === null ? 0 : Math.max(0, this.now() - this.since));
  }
}
