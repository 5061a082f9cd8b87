import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventLog } from './eventLog';
import { forwardSessionLog, SESSION_LOG_FORWARD_MS } from './sessionLogForwarder';

const timers = {
  setTimeout: (callback: () => void, ms: number) => setTimeout(callback, ms),
  clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('forwardSessionLog', () => {
  it('sends what the log gained together, oldest first, and a running count only at its newest', () => {
    let now = 1000;
    const log = new EventLog(() => now);
    log.add('notice', '开始前的提示');
    const append = vi.fn();
    const stop = forwardSessionLog(7, log, append, timers);

    now = 2000;
    for (let i = 1; i <= 30; i++) log.add('notice', `正在准备本场图片与录音 ${i} / 30`, { replaceKey: 'preparation' });
    log.add('control', '已按下：开始');
    vi.advanceTimersByTime(SESSION_LOG_FORWARD_MS - 1);
    expect(append).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(append.mock.calls).toEqual([
      [
        7,
        [
          { at: 1000, kind: 'notice', text: '开始前的提示' },
          { at: 2000, kind: 'notice', text: '正在准备本场图片与录音 30 / 30' },
          { at: 2000, kind: 'control', text: '已按下：开始' },
        ],
      ],
    ]);

    // Nothing new: nothing sent. Leaving sends what still waits, at once, and then nothing more.
    vi.advanceTimersByTime(10 * SESSION_LOG_FORWARD_MS);
    log.add('voice', '已提交：开门');
    stop();
    expect(append).toHaveBeenCalledTimes(2);
    expect(append.mock.calls[1]).toEqual([7, [{ at: 2000, kind: 'voice', text: '已提交：开门' }]]);
    log.add('notice', '离开之后');
    vi.advanceTimersByTime(10 * SESSION_LOG_FORWARD_MS);
    expect(append).toHaveBeenCalledTimes(2);

    // Back in the room with the session's same log: only what came since is sent.
    const again = forwardSessionLog(7, log, append, timers);
    vi.advanceTimersByTime(SESSION_LOG_FORWARD_MS);
    again();
    expect(append.mock.calls.slice(2)).toEqual([[7, [{ at: 2000, kind: 'notice', text: '离开之后' }]]]);
  });
});
