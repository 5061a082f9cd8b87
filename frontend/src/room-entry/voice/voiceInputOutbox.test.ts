import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, type Deferred } from '../testing/fakeVoice';
import { retryPauseMs, VoiceInputOutbox, type PendingInput } from './voiceInputOutbox';

const command = { operation: 'state', owner: 'o-1', leaseToken: 't-1', captureGeneration: 2 };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function outbox() {
  const attempts: { key: string; reply: Deferred<void> }[] = [];
  const events: string[] = [];
  const box = new VoiceInputOutbox({
    send: (input: PendingInput) => {
      const reply = deferred<void>();
      attempts.push({ key: input.key, reply });
      return reply.promise;
    },
    setTimeout: (callback, ms) => setTimeout(callback, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    filed: (input) => events.push(`filed ${input.key}`),
    failed: (input) => events.push(`failed ${input.key} ×${input.failures}`),
    waiting: (count) => events.push(`waiting ${count}`),
  });
  return { box, attempts, events };
}

describe('the voice input outbox', () => {
  it.each([
    [1, 1_000],
    [2, 2_000],
    [4, 8_000],
    [5, 15_000],
    [40, 15_000],
  ])('waits after failure %i for %i ms', (failures, ms) => {
    expect(retryPauseMs(failures)).toBe(ms);
  });

  it('sends one input at a time in order; a later one waits behind a failing one', async () => {
    const { box, attempts, events } = outbox();
    box.add('k1', '第一句', command);
    box.add('k2', '第二句', command);
    expect(attempts.map((a) => a.key)).toEqual(['k1']);
    attempts[0].reply.reject(new Error('offline'));
    await vi.advanceTimersByTimeAsync(999);
    expect(attempts.map((a) => a.key)).toEqual(['k1']);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts.map((a) => a.key)).toEqual(['k1', 'k1']);
    attempts[1].reply.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(attempts.map((a) => a.key)).toEqual(['k1', 'k1', 'k2']);
    attempts[2].reply.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual([
      'waiting 1',
      'waiting 2',
      'failed k1 ×1',
      'waiting 1',
      'filed k1',
      'waiting 0',
      'filed k2',
    ]);
    expect(box.size).toBe(0);
  });

  it('once closed, hands back what was not confirmed and ignores the answer still out', async () => {
    const { box, attempts, events } = outbox();
    box.add('k1', '第一句', command);
    box.add('k2', '第二句', command);
    expect(box.close().map((p) => [p.key, p.text])).toEqual([
      ['k1', '第一句'],
      ['k2', '第二句'],
    ]);
    attempts[0].reply.resolve();
    box.add('k3', '第三句', command);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempts).toHaveLength(1);
    expect(events).toEqual(['waiting 1', 'waiting 2']);
    expect(box.close()).toEqual([]);
  });
});
