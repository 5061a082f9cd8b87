// Work that the page's clean-ups start and that must reach the service while the host is still
// signed in: a voice link's final playback reports and its lease release. Sign-out takes the
// console down first, waits for this work (a few seconds at most), and only then removes the
// stored credentials.

const pending = new Set<Promise<unknown>>();

/** Holds sign-out's removal of the credentials until `work` has settled. */
export function finishBeforeSignOut(work: Promise<unknown>): void {
  const held = work.catch(() => undefined);
  pending.add(held);
  void held.then(() => pending.delete(held));
}

/**
 * Settles once every piece of work handed to `finishBeforeSignOut` has settled, or after
 * `limitMs`, whichever comes first: a service that never answers does not keep the host from
 * signing out.
 */
export function signOutWorkDone(
  limitMs: number,
  setTimer: (callback: () => void, ms: number) => unknown = (callback, ms) => setTimeout(callback, ms),
): Promise<void> {
  if (pending.size === 0) return Promise.resolve();
  const all = Promise.all([...pending]).then(() => undefined);
  const late = new Promise<void>((resolve) => void setTimer(resolve, limitMs));
  return Promise.race([all, late]);
}
