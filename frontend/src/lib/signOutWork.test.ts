import { describe, expect, it } from 'vitest';
import { finishBeforeSignOut, signOutWorkDone } from './signOutWork';

describe('work held before sign-out', () => {
  it('settles at once without work, after the work, or at the limit when the work never ends', async () => {
    let fire: () => void = () => {};
    const timers: number[] = [];
    const setTimer = (callback: () => void, ms: number) => {
      timers.push(ms);
      fire = callback;
    };
    let done = false;
    await signOutWorkDone(3_000, setTimer);
    expect(timers).toEqual([]);

    let finish: () => void = () => {};
    finishBeforeSignOut(new Promise<void>((resolve) => (finish = resolve)));
    void signOutWorkDone(3_000, setTimer).then(() => (done = true));
    await Promise.resolve();
    expect(done).toBe(false);
    finish();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(done).toBe(true);

    done = false;
    finishBeforeSignOut(new Promise(() => {}));
    void signOutWorkDone(3_000, setTimer).then(() => (done = true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(done).toBe(false);
    fire();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(done).toBe(true);
    expect(timers).toEqual([3_000, 3_000]);
  });
});
