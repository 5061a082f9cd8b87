// What the room hears now and what comes next, from the voice queue.
import type { QueueItem } from '../types';

export interface NowPlaying {
  playing: QueueItem | null;
  next: QueueItem | null;
}

/** The first item that plays and the first that waits; both null when the queue is idle. */
export function nowPlaying(queue: readonly QueueItem[]): NowPlaying {
  return {
    playing: queue.find((item) => item.status === 'playing') ?? null,
    next: queue.find((item) => item.status === 'pending') ?? null,
  };
}

/** Seconds as minutes and seconds ("00:07", "12:30"); "--:--" for an unknown length. */
export function formatPlayTime(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds) || seconds < 0) return '--:--';
  const whole = Math.floor(seconds);
  return `${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}
