// The browser that shows the console dies (kill -9) in the middle of a line of a running game,
// with a voice input that the service refused still waiting; it is started again on the same
// profile. The rooms list offers the room, one press re-enters it, the interrupted line goes on
// from its saved position and the next line plays; the stand-in's playback log shows no line
// claimed twice from the start and none skipped, and the refused input lands exactly once.
import type { ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from '@playwright/test';
import config from '../../playwright.config';
import { killHard, startOnProfile, storedOnDisk } from '../../../tests/support/keptProfileBrowser.mjs';
import { writeSpeechWav } from '../../../tests/support/speechWav.mjs';
import { expect, signIn, test } from '../support/fixtures';
import { soundLaunchOptions } from '../room/roomSupport';

const ROOM_ID = 10;
const ROOM = 'A10 雾港厅';
const LONG_LINE =
  '各位请注意，山庄的钟楼刚刚敲过十二下，管家说今晚的客人里有一位并不是受邀而来，请大家回忆一下自己今天下午都在什么地方，又见过哪些人。';
// Long enough to outlast the browser's delayed write of local storage.
const LONG_TEXT = LONG_LINE.repeat(4);
const NEXT_LINE = '接下来，请每位客人轮流说出自己的线索。';

const work = mkdtempSync(join(tmpdir(), 'lumaro-relaunch-'));
test.afterAll(() => rmSync(work, { recursive: true, force: true }));

interface LogEntry {
  at: number;
  operation: string;
  audioId: string;
  positionMs: number | null;
  owner: string;
}
interface QueueEntry {
  audioId: string;
  status: string;
  text: string;
}

interface Window {
  process: ChildProcess;
  browser: Browser;
  page: Page;
}

/** Starts the browser on the kept profile, as the desktop program would start again. */
async function launch(profile: string, microphoneWav: string): Promise<Window> {
  const { args = [] } = soundLaunchOptions(microphoneWav);
  const { child, endpoint } = await startOnProfile(config.use!.launchOptions!.executablePath!, profile, [
    '--no-default-browser-check',
    ...args,
  ]);
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  const built = process.env.LUMARO_E2E_BUILT_SERVICE_URL;
  const actual = process.env.LUMARO_E2E_SERVICE_URL;
  if (built && actual && built !== actual) {
    await context.route(`${built}/**`, (route) =>
      route.continue({ url: actual + route.request().url().slice(built.length) }),
    );
  }
  const page = context.pages()[0] ?? (await context.newPage());
  return { process: child, browser, page };
}

test('a game goes on after the browser was killed in the middle of a line', async ({ pageUrl, devApi }) => {
  test.setTimeout(240_000);
  const wav = writeSpeechWav(join(work, 'speech.wav'));
  const profile = join(work, 'profile');
  const log = () => devApi.get<LogEntry[]>(`/sessions/${id}/playback-log`);
  const queue = async () => (await devApi.get<{ queue: QueueEntry[] }>(`/sessions/${id}`)).queue;
  const say = async (text: string) => {
    await devApi.post(`/sessions/${id}/say`, { text });
    await expect.poll(async () => (await queue()).some((item) => item.text === text)).toBe(true);
    return (await queue()).find((item) => item.text === text)!;
  };
  const kept = (page: Page) =>
    page.evaluate(
      (session) => JSON.parse(localStorage.getItem('lumaro_console_voice_sessions') ?? '{}')[session]?.inputs ?? [],
      String(id),
    ) as Promise<{ key: string; text: string }[]>;

  let window = await launch(profile, wav);
  let id = 0;
  try {
    await window.page.goto(pageUrl);
    await signIn(window.page);
    const card = window.page.locator('article').filter({ has: window.page.getByRole('heading', { name: ROOM }) });
    await card.getByRole('link', { name: '进入房间' }).click();
    await window.page.getByRole('checkbox', { name: '不使用麦克风' }).uncheck();
    await window.page.getByRole('button', { name: '准备游戏' }).click();
    await expect(window.page.getByRole('status')).toHaveText('现场收音、播放设备和本场固定录音已准备', {
      timeout: 30_000,
    });
    const sessions = await devApi.get<{ gameSessionId: number; roomId: number }[]>('/sessions');
    id = sessions.filter((s) => s.roomId === ROOM_ID).at(-1)!.gameSessionId;
    await devApi.post(`/sessions/${id}/table/ready`);
    const route = `/admin/game-sessions/${id}/voice/input`;
    await devApi.post('/faults', { route, method: 'POST', kind: 'status', status: 503, untilCleared: true });
    await window.page.getByRole('button', { name: /开始游戏/ }).click();

    // What is said in the room is recognised, refused by the service and kept by the page.
    await expect.poll(async () => (await kept(window.page)).length, { timeout: 90_000 }).toBeGreaterThan(0);
    const owner = (await devApi.get<{ microphone: { dmOwner: string } }>(`/sessions/${id}`)).microphone.dmOwner;
    const line = await say(LONG_TEXT);
    const renewedPast = async (ms: number) =>
      (await log()).some((e) => e.audioId === line.audioId && e.operation === 'renew' && (e.positionMs ?? 0) >= ms);
    await expect.poll(() => renewedPast(3_000), { timeout: 60_000 }).toBe(true);
    // The browser writes local storage to disk some time after a change: kill it once the line
    // and the inputs the page keeps are there, as the desktop program's store would have them.
    const waiting = await kept(window.page);
    const leaseToken = await window.page.evaluate(
      (session) => JSON.parse(localStorage.getItem('lumaro_console_voice_sessions') ?? '{}')[session]?.cue?.leaseToken,
      String(id),
    );
    expect(leaseToken).toBeTruthy();
    await expect
      .poll(() => [leaseToken, ...waiting.map((input) => input.key)].every((text) => storedOnDisk(profile, text)), {
        timeout: 90_000,
      })
      .toBe(true);
    await killHard(window.process);
    const queuedBefore = (await queue()).map((item) => item.audioId);
    await devApi.remove('/faults');
    const logged = (await log()).length;

    const launched = Date.now();
    window = await launch(profile, wav);
    await window.page.goto(pageUrl);
    await window.page.getByRole('link', { name: `继续主持：${ROOM}` }).click();
    let resumed: LogEntry | undefined;
    await expect
      .poll(
        async () =>
          (resumed = (await log()).slice(logged).find((e) => e.audioId === line.audioId && e.operation === 'claim')) !==
          undefined,
        { timeout: 30_000 },
      )
      .toBe(true);
    console.log(`relaunch to the line playing again: ${((Date.now() - launched) / 1000).toFixed(2)} s`);
    expect(resumed!.positionMs).toBeGreaterThan(0);
    expect(resumed!.owner).toBe(owner);
    // With the microphone, as chosen for this session before the kill.
    await expect(window.page.getByRole('button', { name: '关闭收音' })).toBeVisible();

    // Every input kept before the kill lands exactly once, under its own key.
    const filed = async () =>
      (await devApi.get<{ inputs: { idempotencyKey: string }[] }>(`/sessions/${id}/voice-inputs`)).inputs;
    await expect
      .poll(
        async () => {
          const inputs = await filed();
          return waiting.every((input) => inputs.some((i) => i.idempotencyKey === input.key));
        },
        { timeout: 60_000 },
      )
      .toBe(true);
    const inputs = await filed();
    for (const input of waiting) expect(inputs.filter((i) => i.idempotencyKey === input.key)).toHaveLength(1);

    // The next line plays, and every line queued so far is played through; none was claimed
    // twice from the start.
    const next = await say(NEXT_LINE);
    const played = [...queuedBefore, next.audioId];
    await expect
      .poll(async () => (await queue()).filter((item) => played.includes(item.audioId) && item.status !== 'finished'), {
        timeout: 120_000,
      })
      .toEqual([]);
    const entries = await log();
    for (const audioId of played) {
      const fromStart = entries.filter((e) => e.audioId === audioId && e.operation === 'claim' && e.positionMs === 0);
      expect(fromStart.length, audioId).toBeLessThanOrEqual(1);
    }
  } catch (error) {
    // The fixture's page is not this browser's: say what the console showed.
    const shown = await window.page
      .locator('body')
      .innerText()
      .catch(() => '(no page)');
    const tail = id ? JSON.stringify((await log()).slice(-8)) : '';
    throw new Error(`${(error as Error).message}\npage text:\n${shown}\nplayback log tail: ${tail}`, { cause: error });
  } finally {
    await window.browser.close().catch(() => undefined);
    window.process.kill('SIGKILL');
  }
});
