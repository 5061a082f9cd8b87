// Lines that an earlier link of the session left behind when it went away without handing them
// back (its record of the line never reached the disk): shown as playing under a playback lease
// nobody renews, or as interrupted once that lease ran out. A link that resumes the session asks
// for each to be played again, from the position the service saved, for a while after its start.
import type { QueueItem } from '../types';

/** How long after its start a resumed link looks for lines left behind. */
export const LEFT_LINES_WINDOW_MS = 40_000;

export class LeftLines {
  private readonly requeued = new Set<string>();

  constructor(private readonly until: number) {}

  /** The lines to ask for again now: left playing or interrupted, not this link's own line. */
  due(items: QueueItem[], now: number, ownLine: string | null): string[] {
    if (now > this.until) return [];
    return items
      .filter((item) => item.status === 'playing' || item.status === 'interrupted')
      .map((item) => item.audioId)
      .filter((audioId) => audioId !== ownLine && !this.requeued.has(audioId));
  }

  requeue(audioId: string): void {
    this.requeued.add(audioId);
  }
}
