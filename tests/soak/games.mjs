// What the soak's game drivers share: the room they play on, its newest session, a polled wait, and
// the watched console page with a fake microphone.
import { chromiumPath } from '../../bench/page/lib/stack.mjs';
import { WATCH_SCRIPT } from './watch.mjs';

export const ROOM = { id: 1, name: 'A01 雾港厅' };

/** The newest game session of the soak's room in the stand-in, or null when it has none. */
export async function latestSessionId(client) {
  const sessions = await client.dev('GET', '/sessions');
  const ours = sessions.filter((s) => s.roomId === ROOM.id).map((s) => s.gameSessionId);
  return ours.length ? Math.max(...ours) : null;
}

/** Resolves once `condition()` is true, checking every `pauseMs`; fails after `timeoutMs`. */
export async function waitFor(condition, timeoutMs, pauseMs = 500) {
  const until = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > until) throw new Error(`condition not met within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
}

/** Presses "准备游戏" on the room's page; answers the new session's id and the start button (开始游戏). */
export async function prepareOnPage(page, client) {
  const prepare = page.getByRole('button', { name: '准备游戏' });
  await prepare.waitFor();
  await prepare.click();
  const start = page.getByRole('button', { name: /开始游戏/ });
  await start.waitFor({ timeout: 60_000 });
  return { id: await latestSessionId(client), start };
}

/** Presses the start button `start` and waits until the page shows the game running. */
export async function startOnPage(page, start) {
  await start.click();
  await page.getByText('游戏进行中').first().waitFor({ timeout: 30_000 });
}

/**
 * Resolves once the page shows the game completed (本局已完成): the soak's games end as the story
 * does, on the autopilot or through the stand-in's end call, never by the host's stop.
 */
export function gameCompleted(page, timeoutMs) {
  return page.getByText('本局已完成').first().waitFor({ timeout: timeoutMs });
}

/** Resolves once the console's start button (开始游戏) can be pressed; `options` as Playwright's. */
export function waitForStartEnabled(page, options) {
  return page.waitForFunction(
    () => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.includes('开始游戏'));
      return button && !button.disabled;
    },
    null,
    options,
  );
}

/** Headless Chromium whose fake microphone plays `wav` in a loop; media play without a gesture. */
export function launchFakeMicBrowser(chromium, wav) {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      `--use-file-for-fake-audio-capture=${wav}`,
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
}

/** A desk-sized zh-CN page with the microphone allowed, reporting every alert and status to `watch`. */
export async function openWatchedPage(browser, watch) {
  const context = await browser.newContext({
    locale: 'zh-CN',
    viewport: { width: 1440, height: 960 },
    permissions: ['microphone'],
  });
  await context.exposeBinding('__soakNotice', (_source, role, text) => watch.record(role, text));
  await context.addInitScript(WATCH_SCRIPT);
  const page = await context.newPage();
  return { context, page };
}

/** Every key the page sent lands once; none lands twice. */
export function voiceInputCheck(sent, inputs) {
  const landed = new Map();
  for (const input of inputs) landed.set(input.idempotencyKey, (landed.get(input.idempotencyKey) ?? 0) + 1);
  const keys = new Set(sent);
  return {
    requests: sent.length,
    missing: [...keys].filter((key) => !landed.has(key)),
    duplicated: [...landed].filter(([, count]) => count > 1).map(([key]) => key),
  };
}

/** Has the stand-in refuse the first voice input of session `id` once (503); answers the fault. */
export function refuseFirstVoiceInput(client, id) {
  return client.dev('POST', '/faults', {
    route: `/admin/game-sessions/${id}/voice/input`,
    method: 'POST',
    kind: 'status',
    status: 503,
  });
}

/**
 * Once the ended game of session `id` has played its queue (a completed game keeps the voice
 * link until every queued line is played): its status and queue, its voice inputs against the
 * keys the page sent, and whether the refusal `fault` was hit.
 */
export async function playedGame(page, client, { id, fault, sentKeys, timeoutMs }) {
  await page
    .getByRole('region', { name: '语音面板' })
    .getByText('本场已结束，采集和播放已停止')
    .waitFor({ timeout: timeoutMs });
  const { queue, runtime } = await client.dev('GET', `/sessions/${id}`);
  const { inputs } = await client.dev('GET', `/sessions/${id}/voice-inputs`);
  const faultHit = !(await client.dev('GET', '/faults')).some((f) => f.id === fault.id);
  if (!faultHit) await client.dev('DELETE', `/faults/${fault.id}`);
  const voice = voiceInputCheck(sentKeys.get(id) ?? [], inputs);
  return { id, status: runtime.session.status, queue, inputs: inputs.length, faultHit, ...voice };
}
