// Whether the console may be left now. A page that must not be left unasked (the room while it
// broadcasts a running game) holds the guard with its question; every way out (navigation,
// sign-out, closing the window) asks it first. Asking again while the question is open gets
// the same answer.

export type LeaveQuestion = () => Promise<boolean>;

export class LeaveGuard {
  private question: LeaveQuestion | null = null;
  private asking: Promise<boolean> | null = null;

  /** Holds the guard with `question` until the function returned lets go. */
  hold(question: LeaveQuestion): () => void {
    this.question = question;
    return () => {
      if (this.question === question) this.question = null;
    };
  }

  get held(): boolean {
    return this.question !== null;
  }

  /** True when nothing holds the guard, else the held question's answer. */
  mayLeave(): Promise<boolean> {
    const question = this.question;
    if (!question) return Promise.resolve(true);
    this.asking ??= question()
      .catch(() => true)
      .finally(() => {
        this.asking = null;
      });
    return this.asking;
  }
}

export const leaveGuard = new LeaveGuard();

/** The name under which the desktop window asks the page whether it may close. */
export const MAY_CLOSE_FUNCTION = 'lumaroMayClose';

/**
 * Lets the desktop window ask before it closes: `window.lumaroMayClose()` resolves with true
 * when it may. The function returned takes the answer away again.
 */
export function answerWindowClose(target: Record<string, unknown>, guard: LeaveGuard = leaveGuard): () => void {
  const answer = () => guard.mayLeave();
  target[MAY_CLOSE_FUNCTION] = answer;
  return () => {
    if (target[MAY_CLOSE_FUNCTION] === answer) delete target[MAY_CLOSE_FUNCTION];
  };
}
