// The host's own tools in a game that the stand-in's autopilot plays: the roster filling as the
// tablets enter, the master volume on the playing line, the microphone turned on in the live
// layout with its level meter, the inactivity tile under a fast clock, and the event log. This
// file runs its own stand-in with the autopilot and a loopback shell that prepares from it.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { createDevApi } from '../support/devApi';
import { expect, test as base } from '../support/fixtures';
import { findShellBuild, startDevService, startDevShell, type StartedProcess } from '../support/processes';
import { enterRoom, soundLaunchOptions } from './roomSupport';
import { writeSpeechWav } from '../../../tests/support/speechWav.mjs';

const wavDir = mkdtempSync(join(tmpdir(), 'lumaro-cockpit-mic-'));
const wav = writeSpeechWav(join(wavDir, 'speech.wav'));

interface AutopilotStack {
  serviceUrl: string;
  pageUrl: string;
}

const test = base.extend<object, { autopilot: AutopilotStack | null }>({
  autopilot: [
    // eslint-disable-next-line no-empty-pattern
    async ({}, use) => {
      const build = findShellBuild();
      if (process.env.LUMARO_E2E_SKIP || !build) return use(null);
      const started: StartedProcess[] = [];
      try {
        const service = await startDevService(['--autopilot']);
        started.push(service);
        const shell = await startDevShell(build.binary, service.url);
        started.push(shell);
        await use({ serviceUrl: service.url, pageUrl: shell.url });
      } finally {
        await Promise.all(started.map((p) => p.stop()));
      }
    },
    { scope: 'worker' },
  ],
  pageUrl: async ({ autopilot }, use) => {
    base.skip(!autopilot, process.env.LUMARO_E2E_SKIP ?? 'lumaro-devshell is not built');
    await use(autopilot!.pageUrl);
  },
  devApi: async ({ autopilot, pageUrl }, use) => {
    await use(createDevApi(autopilot!.serviceUrl, pageUrl));
  },
  // The page's calls to its built origin go to this file's stand-in (the newest route wins).
  context: async ({ context, autopilot }, use) => {
    const built = process.env.LUMARO_E2E_BUILT_SERVICE_URL;
    if (built && autopilot) {
      await context.route(`${built}/**`, (route) =>
        route.continue({ url: autopilot.serviceUrl + route.request().url().slice(built.length) }),
      );
    }
    await use(context);
  },
  // The page's clock is Playwright's, running at its own pace until the test jumps it ahead.
  page: async ({ page }, use) => {
    await page.clock.install();
    await page.addInitScript(() => {
      const elements: HTMLMediaElement[] = [];
      (window as unknown as { __played: HTMLMediaElement[] }).__played = elements;
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
        if (!elements.includes(this)) elements.push(this);
        return play.call(this);
      };
    });
    await use(page);
  },
});

test.use({ launchOptions: soundLaunchOptions(wav) });
test.afterAll(() => rmSync(wavDir, { recursive: true, force: true }));

/** Volume and mute of the element that plays now, or null when none plays. */
function playingElement(page: Page) {
  return page.evaluate(() => {
    const playing = (window as unknown as { __played: HTMLMediaElement[] }).__played.filter(
      (element) => !element.paused && !element.ended,
    );
    const element = playing.at(-1);
    return element ? { volume: element.volume, muted: element.muted } : null;
  });
}

async function rosterCounts(page: Page) {
  const rows = page.getByRole('dialog', { name: '玩家名册' }).getByRole('row');
  const texts = await rows.allInnerTexts();
  const body = texts.slice(1);
  return {
    rows: body.length,
    entered: body.filter((t) => t.includes('已入场')).length,
    seated: body.filter((t) => !t.includes('未选角')).length,
  };
}

async function meterDb(page: Page) {
  const meter = page.getByRole('meter', { name: '输入电平' });
  return Number(await meter.getAttribute('data-rms-db'));
}

test('the host runs an autopiloted game with roster, volume, microphone, inactivity and event log', async ({
  consolePage: page,
}, testInfo) => {
  test.setTimeout(240_000);
  await enterRoom(page, 'A03 青石厅');
  await page.getByRole('button', { name: '准备游戏' }).click();

  // The roster fills as the autopilot's tablets enter, one every 1.5 s.
  const tile = page.getByRole('button', { name: /^资源 \d+\/\d+$/ });
  await tile.click();
  const roster = page.getByRole('dialog', { name: '玩家名册' });
  await expect(roster.getByRole('row').nth(1)).toBeVisible();
  const early = await rosterCounts(page);
  expect(early.rows).toBeGreaterThan(1);
  expect(early.entered).toBeLessThan(early.rows);
  await expect
    .poll(() => rosterCounts(page), { timeout: 60_000 })
    .toEqual({
      rows: early.rows,
      entered: early.rows,
      seated: early.rows,
    });
  await expect(roster.getByText('已就绪')).toHaveCount(early.rows);
  await page.screenshot({ path: testInfo.outputPath('cockpit-roster-1440x960.png') });
  await roster.getByRole('button', { name: '关闭' }).click();
  await expect(page.getByRole('button', { name: `资源 ${early.rows}/${early.rows}`, exact: true })).toBeVisible();

  const start = page.getByRole('button', { name: /开始游戏/ });
  await expect(start).toBeEnabled({ timeout: 60_000 });
  await start.click();
  await expect(page.getByRole('heading', { name: /A03 青石厅 ·/ })).toBeVisible();

  // Master volume and mute apply at once to the line that plays.
  const slider = page.getByRole('slider', { name: '播报音量' });
  await slider.fill('40');
  await expect(page.getByText('40%')).toBeVisible();
  const nowPlaying = page.getByRole('group', { name: '当前播报' });
  await expect(nowPlaying.getByText('正在播报：')).toBeVisible({ timeout: 30_000 });
  await expect(nowPlaying.getByTestId('now-playing-time')).toHaveText(/^\d{2}:\d{2} \/ \d{2}:\d{2}$/);
  await expect.poll(() => playingElement(page)).toEqual({ volume: 0.4, muted: false });
  await page.getByRole('button', { name: '静音' }).click();
  await expect(page.getByText('已静音')).toBeVisible();
  await expect.poll(() => playingElement(page)).toMatchObject({ muted: true });
  await page.locator('[data-muted]').screenshot({ path: testInfo.outputPath('cockpit-muted.png') });
  await page.getByRole('button', { name: '取消静音' }).click();
  await expect.poll(() => playingElement(page)).toMatchObject({ volume: 0.4, muted: false });

  // The microphone turned on in the live layout: the meter follows the fake microphone's speech
  // (a second of sound every four) and falls back in its quiet.
  await page.getByRole('button', { name: '开启收音' }).click();
  const meter = page.getByRole('meter', { name: '输入电平' });
  await expect(meter).toBeVisible({ timeout: 15_000 });
  await expect.poll(() => meterDb(page), { timeout: 60_000, intervals: [50] }).toBeGreaterThan(-35);
  await expect.poll(() => meterDb(page), { timeout: 10_000, intervals: [50] }).toBeLessThan(-55);
  await expect.poll(() => meterDb(page), { timeout: 10_000, intervals: [50] }).toBeGreaterThan(-35);

  await page.screenshot({ path: testInfo.outputPath('cockpit-live-1440x960.png'), fullPage: false });
  await testInfo.attach('live layout', { path: testInfo.outputPath('cockpit-live-1440x960.png') });

  // Stopping the voice link before the page's clock jumps keeps its time limits out of the way.
  await page.getByText('音频连接', { exact: true }).click();
  await page.getByRole('button', { name: '结束音频连接' }).click();
  await expect(page.getByRole('button', { name: '继续准备' })).toBeVisible();

  // Three quiet minutes of the page's clock turn the inactivity tile yellow; the table may say
  // something meanwhile, which starts it over, so the jump is repeated until one holds.
  const badge = page.getByRole('timer', { name: '桌面静默' });
  await expect(badge).toHaveAttribute('data-level', 'calm');
  // The level and its colour are checked together, before the table can start it over again.
  await expect(async () => {
    await page.clock.fastForward('03:05');
    await expect(badge).toHaveAttribute('data-level', 'warn', { timeout: 1_500 });
    await expect(badge).toHaveClass(/yellow/, { timeout: 1_500 });
  }).toPass({ timeout: 60_000 });

  // The event log kept what happened, with business times.
  await page.getByRole('button', { name: '事件日志' }).click();
  const log = page.getByRole('dialog', { name: '事件日志' }).getByRole('list', { name: '事件日志' });
  await expect(log.getByText('主持操作：开始游戏')).toBeVisible();
  await expect(log.getByText('主持开启现场收音')).toBeVisible();
  await expect(log.getByText('现场收音已开启')).toBeVisible();
  await expect(log.getByText('DM 正在播报公开话术').first()).toBeVisible();
  await expect(log.getByText('DM 采集和播放已停止')).toBeVisible();
  await expect(log.locator('time').first()).toHaveText(/^\d{2}:\d{2}:\d{2}$/);
  await page.screenshot({ path: testInfo.outputPath('cockpit-event-log-1440x960.png') });
  await page.getByRole('dialog', { name: '事件日志' }).getByRole('button', { name: '关闭' }).click();

  // The volume is kept across a reload.
  expect(await page.evaluate(() => localStorage.getItem('lumaro_console_volume'))).toBe('{"level":0.4,"muted":false}');
  await page.reload();
  await enterRoom(page, 'A03 青石厅');
  await expect(page.getByRole('slider', { name: '播报音量' })).toHaveValue('40');
});
