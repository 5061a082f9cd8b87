import { describe, expect, it } from 'vitest';
import { EVENT_LOG_LIMIT, EventLog } from './eventLog';
import { logFeedFailure, logFeedRecovered, logNotice } from './sessionEvents';

describe('EventLog', () => {
  it('keeps the newest 500 entries, newest first, each with its time', () => {
    let now = 0;
    const log = new EventLog(() => now);
    for (let i = 1; i <= 520; i++) {
      now = i * 1000;
      log.add('notice', `第 ${i} 条`);
    }
    const entries = log.entries();
    expect(entries).toHaveLength(EVENT_LOG_LIMIT);
    expect(entries[0]).toMatchObject({ at: 520_000, kind: 'notice', text: '第 520 条' });
    expect(entries.at(-1)).toMatchObject({ at: 21_000, text: '第 21 条' });
    expect(new Set(entries.map((e) => e.seq)).size).toBe(EVENT_LOG_LIMIT);
  });

  it('a running count takes one line that follows the count', () => {
    const log = new EventLog(() => 0);
    log.add('notice', '正在校验并准备本机图片与录音缓存…');
    for (let i = 1; i <= 50; i++) log.add('notice', `正在准备本场图片与录音 ${i} / 50`, { replaceKey: 'progress' });
    log.add('notice', '播放设备和本场固定录音已准备，现场收音未启用');
    log.add('notice', '正在准备本场图片与录音 1 / 50', { replaceKey: 'progress' });
    expect(log.entries().map((e) => e.text)).toEqual([
      '正在准备本场图片与录音 1 / 50',
      '播放设备和本场固定录音已准备，现场收音未启用',
      '正在准备本场图片与录音 50 / 50',
      '正在校验并准备本机图片与录音缓存…',
    ]);
  });

  it('gives a new list after each change and skips empty texts', () => {
    const log = new EventLog(() => 0);
    let calls = 0;
    log.subscribe(() => calls++);
    const before = log.entries();
    log.add('feed', '');
    expect(log.entries()).toBe(before);
    log.add('control', '暂停游戏');
    expect(log.entries()).not.toBe(before);
    expect(calls).toBe(1);
  });
});

describe('session events', () => {
  it('files voice inputs as their own kind and keeps the preparation count and repeated feed failures on one line', () => {
    const log = new EventLog(() => 0);
    logNotice(log, '正在校验并准备本机图片与录音缓存…');
    logNotice(log, '正在准备本场图片与录音 1 / 3');
    logNotice(log, '正在准备本场图片与录音 3 / 3');
    logNotice(log, '现场语音已保存：门是锁着的');
    for (let i = 0; i < 5; i++) logFeedFailure(log, 'runtime', 'TypeError: Failed to fetch');
    logFeedRecovered(log, 'runtime');
    logFeedFailure(log, 'runtime', 'TypeError: Failed to fetch');
    expect(log.entries().map((e) => [e.kind, e.text])).toEqual([
      ['feed', '事件连接失败：TypeError: Failed to fetch'],
      ['feed', '事件连接已恢复'],
      ['feed', '事件连接失败：TypeError: Failed to fetch'],
      ['voice', '现场语音已保存：门是锁着的'],
      ['notice', '正在准备本场图片与录音 3 / 3'],
      ['notice', '正在校验并准备本机图片与录音缓存…'],
    ]);
    expect(log.newestSeq('voice')).toBeGreaterThan(0);
    expect(log.newestSeq('control')).toBe(0);
  });
});
