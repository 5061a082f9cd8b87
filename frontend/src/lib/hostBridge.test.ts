import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOKEN_KEY } from './credentials';
import { createHostBridge, type ShellRuntime } from './hostBridge';

const assetA = 'a'.repeat(64);
const assetB = 'b'.repeat(64);

/** A shell runtime whose preparation ends when the test says so. */
function fakeShell() {
  let finish: (table: unknown) => void = () => {};
  let fail: (error: Error) => void = () => {};
  let progress = 0;
  const calls: Array<[string, unknown[]]> = [];
  const runtime: ShellRuntime = {
    call: vi.fn(async (name: string, args: unknown[]) => {
      calls.push([name, args]);
      if (name.endsWith('.PrepareResources')) {
        return new Promise((resolve, reject) => {
          finish = resolve;
          fail = reject;
        });
      }
      if (name.endsWith('.PreparationProgress')) return { completed: ++progress, total: 5 };
      return null;
    }),
    openUrl: vi.fn(async () => {}),
  };
  return {
    runtime,
    calls,
    finish: (table: unknown) => finish(table),
    fail: (error: Error) => fail(error),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.setItem(TOKEN_KEY, 'tok');
});
afterEach(() => vi.useRealTimers());

interface UnhandledRejections {
  on(event: 'unhandledRejection', listener: (reason: unknown) => void): void;
  off(event: 'unhandledRejection', listener: (reason: unknown) => void): void;
}

describe('prepareSessionResources', () => {
  it('polls progress once a second while the preparation runs and reports nothing after it', async () => {
    const shell = fakeShell();
    const bridge = createHostBridge(async () => shell.runtime);
    const reports: Array<[number, number]> = [];
    const done = bridge.prepareSessionResources(42, 'hash-1', (completed, total) => reports.push([completed, total]));

    await vi.advanceTimersByTimeAsync(3500);
    shell.finish({ [assetA]: `/desktop-media/${assetA}` });
    await expect(done).resolves.toEqual({ [assetA]: `/desktop-media/${assetA}` });
    await vi.advanceTimersByTimeAsync(5000);

    const names = shell.calls.map(([name]) => name);
    expect(names.filter((n) => n === 'host.DesktopService.PreparationProgress')).toHaveLength(3);
    expect(shell.calls[0]).toEqual(['host.DesktopService.PrepareResources', [42, 'hash-1', 'tok']]);
    expect(reports).toEqual([
      [1, 5],
      [2, 5],
      [3, 5],
    ]);
  });

  it('drops a progress answer that arrives after the preparation ended, and ignores failed polls', async () => {
    const shell = fakeShell();
    let answerLate: (value: unknown) => void = () => {};
    let polls = 0;
    shell.runtime.call = vi.fn(async (name: string) => {
      if (name.endsWith('.PrepareResources')) return new Promise((resolve) => (shell.finish = resolve));
      polls += 1;
      if (polls === 1) throw new Error('busy');
      return new Promise((resolve) => (answerLate = resolve));
    });
    const bridge = createHostBridge(async () => shell.runtime);
    const onProgress = vi.fn();
    const done = bridge.prepareSessionResources(1, 'h', onProgress);
    await vi.advanceTimersByTimeAsync(2000);
    shell.finish({});
    await done;
    answerLate({ completed: 1, total: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(2);
    expect(onProgress).not.toHaveBeenCalled();
  });

  it('catches a throwing progress listener and goes on polling and preparing', async () => {
    // The tests run in Node, which reports a rejection nobody handled on its process object.
    const node = (globalThis as unknown as { process: UnhandledRejections }).process;
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    node.on('unhandledRejection', onUnhandled);
    try {
      const shell = fakeShell();
      const bridge = createHostBridge(async () => shell.runtime);
      const onProgress = vi.fn(() => {
        throw new Error('listener broke');
      });
      const done = bridge.prepareSessionResources(1, 'h', onProgress);
      await vi.advanceTimersByTimeAsync(2500);
      shell.finish({ [assetA]: `/desktop-media/${assetA}` });
      await expect(done).resolves.toEqual({ [assetA]: `/desktop-media/${assetA}` });
      // Unhandled rejections are reported after the microtask queue drains, on a later turn.
      vi.useRealTimers();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(onProgress).toHaveBeenCalledTimes(2);
      expect(unhandled).toEqual([]);
    } finally {
      node.off('unhandledRejection', onUnhandled);
    }
  });

  it('refuses without a token, empties the table and leaves the host alone', async () => {
    const shell = fakeShell();
    const importRuntime = vi.fn(async () => shell.runtime);
    const bridge = createHostBridge(importRuntime);
    const first = bridge.prepareSessionResources(1, 'h', () => {});
    await vi.advanceTimersByTimeAsync(0);
    shell.finish({ [assetA]: `/desktop-media/${assetA}` });
    await first;
    expect(bridge.preparedMediaUrl(assetA)).toBe(`/desktop-media/${assetA}`);
    const callsBefore = shell.calls.length;

    for (const stored of [null, '']) {
      if (stored === null) localStorage.removeItem(TOKEN_KEY);
      else localStorage.setItem(TOKEN_KEY, stored);
      await expect(bridge.prepareSessionResources(2, 'h', () => {})).rejects.toThrow('请先登录主持端');
    }
    expect(() => bridge.preparedMediaUrl(assetA)).toThrow('请先准备本场资源');
    expect(shell.calls).toHaveLength(callsBefore);
  });

  it("passes the host's error on and keeps the table empty", async () => {
    const shell = fakeShell();
    const bridge = createHostBridge(async () => shell.runtime);
    const done = bridge.prepareSessionResources(1, 'h', () => {});
    await vi.advanceTimersByTimeAsync(0);
    shell.fail(new Error('locked session package changed'));
    await expect(done).rejects.toThrow('locked session package changed');
    expect(() => bridge.preparedMediaUrl(assetA)).toThrow('请先准备本场资源');
  });
});

describe('prepared media table and release', () => {
  it('hands out the URLs of the last preparation and none after a release', async () => {
    const shell = fakeShell();
    const bridge = createHostBridge(async () => shell.runtime);
    const done = bridge.prepareSessionResources(1, 'h', () => {});
    await vi.advanceTimersByTimeAsync(0);
    shell.finish({ [assetA]: `/desktop-media/${assetA}`, [assetB]: `/desktop-media/${assetB}` });
    await done;
    expect([bridge.preparedMediaUrl(assetA), bridge.preparedMediaUrl(assetB)]).toEqual([
      `/desktop-media/${assetA}`,
      `/desktop-media/${assetB}`,
    ]);
    for (const other of ['c'.repeat(64), 'constructor', '']) {
      expect(() => bridge.preparedMediaUrl(other)).toThrow('请先准备本场资源');
    }

    await bridge.releaseSessionResources();
    expect(shell.calls.at(-1)).toEqual(['host.DesktopService.ReleaseResources', []]);
    expect(() => bridge.preparedMediaUrl(assetA)).toThrow('请先准备本场资源');
  });

  it('does not load the runtime to release when it was never requested', async () => {
    const importRuntime = vi.fn(async () => fakeShell().runtime);
    const bridge = createHostBridge(importRuntime);
    await bridge.releaseSessionResources();
    expect(importRuntime).not.toHaveBeenCalled();
  });

  it('releases through the runtime that an open-URL call loaded', async () => {
    const shell = fakeShell();
    const bridge = createHostBridge(async () => shell.runtime);
    await bridge.openExternalUrl('https://downloads.example/app.apk');
    expect(shell.runtime.openUrl).toHaveBeenCalledWith('https://downloads.example/app.apk');
    await bridge.releaseSessionResources();
    expect(shell.calls).toEqual([['host.DesktopService.ReleaseResources', []]]);
  });
});

describe('runtime module loading', () => {
  it('loads the module once, and a failed load fails every later use the same way', async () => {
    const shell = fakeShell();
    const good = vi.fn(async () => shell.runtime);
    const bridge = createHostBridge(good);
    await bridge.openExternalUrl('https://a.example/');
    await bridge.openExternalUrl('https://b.example/');
    expect(good).toHaveBeenCalledTimes(1);

    const loadError = new TypeError('Failed to fetch dynamically imported module');
    const bad = vi.fn(async (): Promise<ShellRuntime> => {
      throw loadError;
    });
    const broken = createHostBridge(bad);
    await expect(broken.openExternalUrl('https://a.example/')).rejects.toBe(loadError);
    await expect(broken.prepareSessionResources(1, 'h', () => {})).rejects.toBe(loadError);
    await expect(broken.releaseSessionResources()).rejects.toBe(loadError);
    expect(bad).toHaveBeenCalledTimes(1);
  });
});
