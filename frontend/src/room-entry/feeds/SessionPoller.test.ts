import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionPoller } from './SessionPoller';
import { deferred, type Deferred } from '../testing/fakeVoice';
import { runtime } from '../testing/snapshots';
import type { Decision, RuntimeSnapshot } from '../types';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function poller() {
  const runtimeReplies: Deferred<RuntimeSnapshot>[] = [];
  const decisionReplies: Deferred<Decision[]>[] = [];
  const seen: string[] = [];
  const feeds = new SessionPoller({
    sessionId: 41,
    fetchRuntime: () => {
      const reply = deferred<RuntimeSnapshot>();
      runtimeReplies.push(reply);
      return reply.promise;
    },
    fetchDecisions: () => {
      const reply = deferred<Decision[]>();
      decisionReplies.push(reply);
      return reply.promise;
    },
    setInterval: (callback, ms) => setInterval(callback, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    onRuntime: (s) => seen.push(`runtime v${s.session.revision}`),
    onRuntimeError: (text) => seen.push(`runtime error ${text}`),
    onDecisions: (list) => seen.push(`decisions ${list.length}`),
    onAuditError: (text) => seen.push(`audit error ${text}`),
  });
  return { feeds, runtimeReplies, decisionReplies, seen };
}

describe('session feeds', () => {
  it('tick at once and every 1500 ms, each feed skipping ticks while its fetch is out', async () => {
    const { feeds, runtimeReplies, decisionReplies, seen } = poller();
    feeds.start();
    expect([runtimeReplies.length, decisionReplies.length]).toEqual([1, 1]);
    decisionReplies[0].resolve([]);
    await vi.advanceTimersByTimeAsync(1499);
    expect(decisionReplies).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    // The slow runtime fetch is still out; the decisions feed goes on.
    expect([runtimeReplies.length, decisionReplies.length]).toEqual([1, 2]);
    runtimeReplies[0].resolve(runtime('running', 3));
    decisionReplies[1].reject(new Error('审计服务不可用'));
    await vi.advanceTimersByTimeAsync(1500);
    expect([runtimeReplies.length, decisionReplies.length]).toEqual([2, 3]);
    runtimeReplies[1].reject(new TypeError('Failed to fetch'));
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([
      'decisions 0',
      'runtime v3',
      'audit error Error: 审计服务不可用',
      'runtime error Error: 无法连接服务，请检查网络后重试',
    ]);
  });

  it.each<[string, unknown]>([
    ['no data', undefined],
    ['null data', null],
    ['no session', { package: {}, messages: [] }],
    ['a null session', { session: null }],
    ['text instead of a record', 'SUCCESS'],
  ])('count a runtime answer with %s as a failed fetch', async (_name, answer) => {
    const { feeds, runtimeReplies, seen } = poller();
    feeds.start();
    runtimeReplies[0].resolve(answer as RuntimeSnapshot);
    await vi.advanceTimersByTimeAsync(1500);
    runtimeReplies[1].resolve(runtime('running', 4));
    await vi.advanceTimersByTimeAsync(0);
    expect(seen.filter((line) => line.startsWith('runtime'))).toEqual([
      'runtime error Error: 运行状态缺少场次信息',
      'runtime v4',
    ]);
    feeds.stop();
  });

  it('drop replies that arrive after the stop and tick no more', async () => {
    const { feeds, runtimeReplies, decisionReplies, seen } = poller();
    feeds.start();
    feeds.stop();
    runtimeReplies[0].resolve(runtime('running', 3));
    decisionReplies[0].resolve([]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(seen).toEqual([]);
    expect(runtimeReplies).toHaveLength(1);
  });
});
