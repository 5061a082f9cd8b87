import { describe, expect, it } from 'vitest';
import { answerWindowClose, LeaveGuard, MAY_CLOSE_FUNCTION } from './leaveGuard';

function deferredAnswer() {
  let answer!: (ok: boolean) => void;
  let asked = 0;
  const question = () => {
    asked++;
    return new Promise<boolean>((resolve) => (answer = resolve));
  };
  return { question, answer: (ok: boolean) => answer(ok), asked: () => asked };
}

describe('LeaveGuard', () => {
  it('lets go at once while nothing holds it, and asks the holder once however often it is asked', async () => {
    const guard = new LeaveGuard();
    await expect(guard.mayLeave()).resolves.toBe(true);

    const held = deferredAnswer();
    const release = guard.hold(held.question);
    const first = guard.mayLeave();
    const second = guard.mayLeave();
    held.answer(false);
    await expect(first).resolves.toBe(false);
    await expect(second).resolves.toBe(false);
    expect(held.asked()).toBe(1);

    const third = guard.mayLeave();
    held.answer(true);
    await expect(third).resolves.toBe(true);
    expect(held.asked()).toBe(2);

    release();
    await expect(guard.mayLeave()).resolves.toBe(true);
  });

  it('a release by an earlier holder leaves the newer one in place', async () => {
    const guard = new LeaveGuard();
    const releaseOld = guard.hold(async () => true);
    guard.hold(async () => false);
    releaseOld();
    await expect(guard.mayLeave()).resolves.toBe(false);
  });

  it('answers the window through the function the desktop shell calls', async () => {
    const guard = new LeaveGuard();
    const window: Record<string, unknown> = {};
    const remove = answerWindowClose(window, guard);
    const mayClose = window[MAY_CLOSE_FUNCTION] as () => Promise<boolean>;
    await expect(mayClose()).resolves.toBe(true);
    guard.hold(async () => false);
    await expect(mayClose()).resolves.toBe(false);
    remove();
    expect(window[MAY_CLOSE_FUNCTION]).toBeUndefined();
  });
});
