// Whether the transcript follows its newest line, and how many lines arrived while it did not.
//
// The view follows while the host is at the bottom of the list: every new line is scrolled into
// view. Once the host scrolls up, the view stays where it is and counts the lines that arrive
// until the host comes back to the bottom or jumps there. Moving the view to the end is the page's
// own scroll; while rows are still measured after it (the end moves as their real heights replace
// estimates), scroll positions short of the end are not taken as the host leaving, unless the
// host touched the list in the meantime.

/** How close to the end, in pixels, still counts as being at the bottom. */
export const AT_END_PX = 32;
/** How long after the page's own scroll a position short of the end is still taken as settling. */
export const SETTLE_MS = 400;

export interface FollowState {
  following: boolean;
  /** Lines that arrived since the host left the bottom; 0 while following. */
  unseen: number;
}

export class TranscriptFollow {
  private following = true;
  private count = 0;
  private countWhenLeft = 0;
  private settleUntil = Number.NEGATIVE_INFINITY;

  constructor(private readonly now: () => number = () => performance.now()) {}

  state(): FollowState {
    return { following: this.following, unseen: this.following ? 0 : Math.max(0, this.count - this.countWhenLeft) };
  }

  /** The list now holds `count` lines; answers whether the view should move to the newest one. */
  lines(count: number): boolean {
    this.count = count;
    // A shorter list (lines replaced) never counts lines that were there when the host left.
    if (count < this.countWhenLeft) this.countWhenLeft = count;
    return this.following;
  }

  /** The page moved the view to the newest line itself. */
  movedToEnd(): void {
    this.settleUntil = this.now() + SETTLE_MS;
  }

  /** The host touched the list (wheel, key, pointer): the next position is theirs. */
  touched(): void {
    this.settleUntil = Number.NEGATIVE_INFINITY;
  }

  /** The view scrolled; `fromEnd` is the distance in pixels from its bottom to the list's end. */
  scrolled(fromEnd: number): void {
    if (fromEnd <= AT_END_PX) {
      this.following = true;
      return;
    }
    if (!this.following || this.now() < this.settleUntil) return;
    this.following = false;
    this.countWhenLeft = this.count;
  }

  /** "Jump to latest": follow again from now on. */
  jump(): void {
    this.following = true;
  }
}
