import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOKEN_KEY } from './credentials';
import {
  APPEND_SESSION_LOG,
  createHostBridge,
  EXPORT_DIAGNOSTICS,
  RECORD_SIGN_IN,
  SESSION_LOG_BATCH,
  type ShellRuntime,
} from './hostBridge';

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

describe('support calls', () => {
  it('reports sign-ins and session entries by name, in batches the host takes, and never fails', async () => {
    const shell = fakeShell();
    const bridge = createHostBridge(async () => shell.runtime);
    bridge.recordSignIn('refused', 'HTTP 401: 账号或密码错误');
    const entries = Array.from({ length: 450 }, (_, i) => ({ at: i, kind: 'notice', text: `第 ${i} 条`, seq: i }));
    bridge.appendSessionLog(42, entries);
    await vi.runAllTimersAsync();

    expect(shell.calls[0]).toEqual([RECORD_SIGN_IN, ['refused', 'HTTP 401: 账号或密码错误']]);
    const batches = shell.calls.slice(1);
    expect(batches.map(([name, [id, batch]]) => [name, id, (batch as unknown[]).length])).toEqual([
      [APPEND_SESSION_LOG, 42, SESSION_LOG_BATCH],
      [APPEND_SESSION_LOG, 42, SESSION_LOG_BATCH],
      [APPEND_SESSION_LOG, 42, 50],
    ]);
    const sent = batches.flatMap(([, [, batch]]) => batch as unknown[]);
    expect(sent[0]).toEqual({ at: 0, kind: 'notice', text: '第 0 条' });
    expect(sent.at(-1)).toEqual({ at: 449, kind: 'notice', text: '第 449 条' });

    const unhandled = vi.fn();
    const events = (globalThis as unknown as { process: UnhandledRejections }).process;
    events.on('unhandledRejection', unhandled);
    const failing = createHostBridge(async () => {
      throw new TypeError('Failed to fetch dynamically imported module');
    });
    failing.recordSignIn('success', '');
    failing.appendSessionLog(1, entries.slice(0, 1));
    shell.runtime.call = vi.fn(async () => {
      throw new Error('host bridge unavailable');
    });
    bridge.recordSignIn('success', '');
    await vi.runAllTimersAsync();
    events.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });

  it("exports the diagnostics with the page's version and passes the host's path or error on", async () => {
    const shell = fakeShell();
    const archive = { path: '/home/主持/下载/lumaro-diagnostics-20261231-180000.tar.gz', folderUrl: 'file:///home/x' };
    shell.runtime.call = vi.fn(async () => archive);
    const bridge = createHostBridge(async () => shell.runtime);
    await expect(bridge.exportDiagnostics('0.1.0')).resolves.toEqual(archive);
    expect(shell.runtime.call).toHaveBeenCalledWith(EXPORT_DIAGNOSTICS, ['0.1.0']);

    shell.runtime.call = vi.fn(async () => ({ path: 5 }));
    await expect(bridge.exportDiagnostics('0.1.0')).rejects.toThrow('invalid host answer');
    shell.runtime.call = vi.fn(async () => {
      throw new Error('create /home/x/a.tar.gz: no space left on device');
    });
    await expect(bridge.exportDiagnostics('0.1.0')).rejects.toThrow('no space left on device');
  });
});

describe('opening addresses', () => {
  it.each([
    ['no browser is set up to open the address', '没有可用的浏览器打开下载地址，请先设置系统默认浏览器'],
    ['only http and https addresses can be opened', 'only http and https addresses can be opened'],
  ])('a refusal by the desktop "%s" reaches the page as "%s"', async (hostMessage, shown) => {
    const shell = fakeShell();
    vi.mocked(shell.runtime.openUrl).mockRejectedValueOnce(new Error(hostMessage));
    const bridge = createHostBridge(async () => shell.runtime);
    await expect(bridge.openExternalUrl('https://downloads.example/app.apk')).rejects.toThrow(shown);
  });
});
