// Time since the table last did something, the way game-master consoles show it: neutral under
// three minutes, yellow from three, red from five. The time stands still while the session is
// paused and starts again from where it stood.
import type { Decision, RuntimeSnapshot } from '../types';
import { REMEMBERED_SESSIONS, type SessionMemory } from '../sessionMemory';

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

/** What a clock keeps across visits: its banked time, its running start and the last mark seen. */
export interface ClockState {
  banked: number;
  since: number | null;
  mark: string | null;
}

export function readClockState(stored: unknown): ClockState | null {
  if (typeof stored !== 'object' || stored === null) return null;
  const { banked, since, mark } = stored as Record<string, unknown>;
  if (typeof banked !== 'number' || !Number.isFinite(banked) || banked < 0) return null;
  if (since !== null && (typeof since !== 'number' || !Number.isFinite(since))) return null;
  if (mark !== null && typeof mark !== 'string') return null;
  return { banked, since, mark };
}

export class InactivityClock {
  /** Idle time gathered before the current running stretch began. */
  private banked = 0;
  /** Start of the current running stretch, or null while paused. */
  private since: number | null;
  /** The table's activity mark last seen; null before the first. */
  private mark: string | null = null;

  constructor(
    private readonly now: () => number,
    paused = false,
    saved: ClockState | null = null,
    private readonly changed: (state: ClockState) => void = () => {},
  ) {
    this.since = paused ? null : now();
    if (saved) ({ banked: this.banked, since: this.since, mark: this.mark } = saved);
  }

  get paused(): boolean {
    return this.since === null;
  }

  state(): ClockState {
    return { banked: this.banked, since: this.since, mark: this.mark };
  }

  /**
   * The table's activity mark as it is now: a change from the last one seen is an activity. The
   * first mark a clock sees is where it starts from, so entering the room again counts nothing.
   */
  seen(mark: string): void {
    if (mark === this.mark) return;
    const first = this.mark === null;
    this.mark = mark;
    if (first) this.changed(this.state());
    else this.activity();
  }

  /** The table did something: the time starts from zero (and stays at zero while paused). */
  activity(): void {
    this.banked = 0;
    if (this.since !== null) this.since = this.now();
    this.changed(this.state());
  }

  pause(): void {
    if (this.since === null) return;
    this.banked += this.now() - this.since;
    this.since = null;
    this.changed(this.state());
  }

  resume(): void {
    if (this.since !== null) return;
    this.since = this.now();
    this.changed(this.state());
  }

  idleMs(): number {
    return this.banked + (this.since === null ? 0 : Math.max(0, this.now() - this.since));
  }
}

const openClocks = new WeakMap<SessionMemory, Map<number, InactivityClock>>();

/**
 * The silence clock of a game session, the same one on every visit of its room and kept in the
 * memory's storage for a reload. A clock made afresh starts paused or running as `paused` says.
 */
export function sessionInactivityClock(
  memory: SessionMemory,
  sessionId: number,
  now: () => number,
  paused: boolean,
): InactivityClock {
  let clocks = openClocks.get(memory);
  if (!clocks) openClocks.set(memory, (clocks = new Map()));
  let clock = clocks.get(sessionId);
  if (clock) return clock;
  const saved = readClockState(memory.read(sessionId, 'inactivity'));
  clock = new InactivityClock(now, paused, saved, (state) => memory.write(sessionId, 'inactivity', state));
  clocks.set(sessionId, clock);
  for (const id of clocks.keys()) if (clocks.size > REMEMBERED_SESSIONS) clocks.delete(id);
  return clock;
}
