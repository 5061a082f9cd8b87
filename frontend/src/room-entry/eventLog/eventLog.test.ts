import { describe, expect, it } from 'vitest';
import { EVENT_LOG_LIMIT, EventLog, type EventKind } from './eventLog';
import { logFeedFailure, logFeedRecovered, logNotice, sessionEventLog } from './sessionEvents';
import { recordKey, REMEMBERED_SESSIONS, SessionMemory } from '../sessionMemory';
import { MapStorage } from '../testing/fakeRoomServices';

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
    logNotice(log, { kind: 'notice', text: '正在校验并准备本机图片与录音缓存…' });
    logNotice(log, { kind: 'progress', text: '正在准备本场图片与录音 1 / 3' });
    logNotice(log, { kind: 'progress', text: '正在准备本场图片与录音 3 / 3' });
    logNotice(log, { kind: 'filed', text: '现场语音已保存：门是锁着的' });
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

  it.each([
    // The kind decides, whatever the text says.
    { notice: { kind: 'notice', text: '现场语音已保存：门是锁着的' }, entry: ['notice', '现场语音已保存：门是锁着的'] },
    { notice: { kind: 'filed', text: '我选侦探' }, entry: ['voice', '我选侦探'] },
    { notice: { kind: 'control', text: '主持开启现场收音' }, entry: ['control', '主持开启现场收音'] },
    { notice: { kind: 'feed', text: '事件连接已恢复' }, entry: ['feed', '事件连接已恢复'] },
  ] as const)('files a $notice.kind notice by its kind', ({ notice, entry }) => {
    const log = new EventLog(() => 0);
    logNotice(log, { kind: 'progress', text: '正在准备本场图片与录音 1 / 3' });
    logNotice(log, notice);
    expect(log.entries().map((e) => [e.kind, e.text])).toEqual([entry, ['notice', '正在准备本场图片与录音 1 / 3']]);
  });

  it('keeps only a running count on one line, not a notice that reads like one', () => {
    const log = new EventLog(() => 0);
    const count = (kind: 'progress' | 'notice', done: number, total: number) =>
      logNotice(log, { kind, text: `正在准备本场图片与录音 ${done} / ${total}` });
    count('progress', 1, 3);
    count('notice', 2, 3);
    count('progress', 3, 3);
    count('progress', 4, 4);
    expect(log.entries().map((e) => e.text)).toEqual([
      '正在准备本场图片与录音 4 / 4',
      '正在准备本场图片与录音 2 / 3',
      '正在准备本场图片与录音 1 / 3',
    ]);
  });
});

describe('folding repeats', () => {
  const PLAYING = 'DM 正在播报公开话术';
  const DONE = '播报完成，DM 持续采集中';
  it.each([
    {
      name: 'the playback cycle folds into two entries counting every line',
      adds: [...Array(6).keys()].flatMap(() => [
        ['notice', PLAYING],
        ['notice', DONE],
      ]),
      shown: [
        ['notice', DONE, 6],
        ['notice', PLAYING, 6],
      ],
    },
    {
      name: 'a voice input between lines does not keep the lines apart',
      adds: [
        ['notice', PLAYING],
        ['notice', DONE],
        ['voice', '现场语音已保存：开门'],
        ['notice', PLAYING],
        ['notice', DONE],
      ],
      shown: [
        ['notice', DONE, 2],
        ['notice', PLAYING, 2],
        ['voice', '现场语音已保存：开门', 1],
      ],
    },
    {
      name: 'a notice seen longer ago than the newest few is a new entry',
      adds: [
        ['notice', DONE],
        ['control', 'a'],
        ['control', 'b'],
        ['control', 'c'],
        ['control', 'd'],
        ['notice', DONE],
      ],
      shown: [
        ['notice', DONE, 1],
        ['control', 'd', 1],
        ['control', 'c', 1],
        ['control', 'b', 1],
        ['control', 'a', 1],
        ['notice', DONE, 1],
      ],
    },
    {
      name: 'control presses are never folded',
      adds: [
        ['control', '主持操作：暂停游戏'],
        ['control', '主持操作：暂停游戏'],
      ],
      shown: [
        ['control', '主持操作：暂停游戏', 1],
        ['control', '主持操作：暂停游戏', 1],
      ],
    },
  ] as { name: string; adds: [EventKind, string][]; shown: [EventKind, string, number][] }[])(
    '$name',
    ({ adds, shown }) => {
      let now = 0;
      const log = new EventLog(() => ++now);
      for (const [kind, text] of adds) log.add(kind, text);
      expect(log.entries().map((e) => [e.kind, e.text, e.count])).toEqual(shown);
      // A folded entry carries the time of its newest repeat.
      expect(log.entries()[0].at).toBe(now);
    },
  );
});

describe('the log of a session', () => {
  it('is the same on the next visit and read back after a reload, bounded to the newest entries', () => {
    const storage = new MapStorage();
    const memory = new SessionMemory(storage);
    const log = sessionEventLog(memory, 41, () => 5);
    for (let i = 1; i <= EVENT_LOG_LIMIT + 3; i++) log.add('control', `第 ${i} 条`);
    log.add('notice', '播报完成，DM 持续采集中');
    log.add('notice', '播报完成，DM 持续采集中');
    expect(sessionEventLog(memory, 41, () => 5)).toBe(log);
    expect(sessionEventLog(memory, 42, () => 5).entries()).toEqual([]);

    // A reload: a new memory over the same storage.
    const reloaded = sessionEventLog(new SessionMemory(storage), 41, () => 9);
    expect(reloaded.entries()).toEqual(log.entries());
    expect(reloaded.entries()).toHaveLength(EVENT_LOG_LIMIT);
    expect(reloaded.entries()[0]).toMatchObject({ text: '播报完成，DM 持续采集中', count: 2 });
    reloaded.add('voice', '现场语音已保存：开门');
    expect(reloaded.entries()[0].seq).toBeGreaterThan(log.entries()[0].seq);
    expect(reloaded.newestSeq('control')).toBeGreaterThan(0);
  });

  it('reads what it can of a damaged record and forgets the oldest sessions', () => {
    const storage = new MapStorage();
    storage.setItem(recordKey(7, 'events'), '{not json');
    storage.setItem(
      recordKey(8, 'events'),
      JSON.stringify([{ seq: 2, at: 1, kind: 'control', text: '好的', count: 1 }, { seq: 'x' }, null, 5]),
    );
    const memory = new SessionMemory(storage);
    expect(sessionEventLog(memory, 7, () => 0).entries()).toEqual([]);
    expect(
      sessionEventLog(memory, 8, () => 0)
        .entries()
        .map((e) => e.text),
    ).toEqual(['好的']);

    for (let id = 100; id < 100 + REMEMBERED_SESSIONS + 2; id++)
      sessionEventLog(memory, id, () => 0).add('control', `${id}`);
    expect(storage.getItem(recordKey(100, 'events'))).toBeNull();
    expect(storage.getItem(recordKey(101, 'events'))).toBeNull();
    expect(storage.getItem(recordKey(102, 'events'))).not.toBeNull();
  });
});
