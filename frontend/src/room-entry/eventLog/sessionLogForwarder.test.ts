import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionMemory } from '../sessionMemory';
import { EventLog } from './eventLog';
import { sessionEventLog } from './sessionEvents';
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

  it('after a reload sends only what the kept log gained since, whatever became of the record', () => {
    const stored = new Map<string, string>();
    const storage = {
      getItem: (key: string) => stored.get(key) ?? null,
      setItem: (key: string, value: string) => void stored.set(key, value),
      removeItem: (key: string) => void stored.delete(key),
    };
    const append = vi.fn();
    const page = (now: number) => {
      const log = sessionEventLog(new SessionMemory(storage), 7, () => now);
      return { log, stop: forwardSessionLog(7, log, append, timers) };
    };

    const first = page(1000);
    first.log.add('notice', '播报完成：开场');
    first.log.add('control', '已按下：开始');
    first.stop();
    expect(append).toHaveBeenCalledTimes(1);

    // The page is loaded again: the kept entries are not copied a second time.
    const second = page(2000);
    vi.advanceTimersByTime(SESSION_LOG_FORWARD_MS);
    expect(append).toHaveBeenCalledTimes(1);
    second.log.add('voice', '已提交：开门');
    second.stop();
    expect(append.mock.calls[1]).toEqual([7, [{ at: 2000, kind: 'voice', text: '已提交：开门' }]]);

    // The entries' record lost (or unreadable) beside a kept number: what comes next is still sent.
    stored.delete('lumaro_console_session:7:events');
    const third = page(3000);
    third.log.add('notice', '重新开始记录');
    third.stop();
    expect(append.mock.calls[2]).toEqual([7, [{ at: 3000, kind: 'notice', text: '重新开始记录' }]]);
  });
});
