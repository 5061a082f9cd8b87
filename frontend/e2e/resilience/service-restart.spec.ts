// The service goes away and comes back while a session is live: the feeds show their failure and
// recover by themselves, the voice link stops with its message and "继续准备" brings it back. Lost
// answers are never made up for by sending an action again under a new key.
import type { Page } from '@playwright/test';
import type { DevApi } from '../support/devApi';
import { expect, openRoute, test } from '../support/fixtures';

const ROOM_ID = 1;
const OUTAGE_MS = 6000;

interface ReceivedKeys {
  prepare: { key: string; roomId: number; count: number }[];
  control: { key: string; gameSessionId: number; operation: string; count: number }[];
}

const receivedKeys = (devApi: DevApi) => devApi.get<ReceivedKeys>('/idempotency-keys');

async function roomSessions(devApi: DevApi) {
  const all = await devApi.get<{ gameSessionId: number; roomId: number; status: string }[]>('/sessions');
  return all.filter((s) => s.roomId === ROOM_ID);
}

/** The voice panel's connection button, with its collapsible block opened as a person would. */
async function audioConnectionButton(page: Page) {
  const block = page.getByRole('region', { name: '语音面板' }).locator('details').filter({ hasText: '音频连接' });
  if (!(await block.evaluate((element) => (element as HTMLDetailsElement).open))) {
    await block.getByText('音频连接', { exact: true }).click();
  }
  return block.getByRole('button');
}

function tile(page: Page, title: string) {
  return page
    .locator('header div')
    .filter({ has: page.getByText(title, { exact: true }) })
    .last();
}

test.describe('service outage during a live session', () => {
  test.setTimeout(150_000);

  test('feeds and voice link fail visibly, recover, and no action is sent twice', async ({
    consolePage: page,
    devApi,
  }) => {
    const voicePanel = page.getByRole('region', { name: '语音面板' });
    const voiceStatus = voicePanel.getByRole('status');

    await openRoute(page, `/room-entry/${ROOM_ID}`);
    await expect(page.getByRole('button', { name: '准备游戏' })).toBeEnabled();

    // The service makes the session but its answer is lost: the page keeps the key, and the retry
    // sends that same key and gets the same session.
    await devApi.post('/faults', { route: `/admin/rooms/${ROOM_ID}/game-sessions/prepare`, kind: 'drop', bytes: 0 });
    await page.getByRole('button', { name: '准备游戏' }).click();
    await expect(page.getByText('准备结果尚未确认，请重试原请求。')).toBeVisible();
    await expect(page.getByRole('alert').first()).toContainText(/Error/);
    await page.getByRole('button', { name: '重试准备' }).click();
    await expect(page.getByRole('button', { name: /开始游戏/ })).toBeVisible();
    const prepared = await receivedKeys(devApi);
    expect(prepared.prepare).toEqual([{ key: expect.any(String), roomId: ROOM_ID, count: 2 }]);
    const sessions = await roomSessions(devApi);
    expect(sessions).toHaveLength(1);
    const sessionId = sessions[0].gameSessionId;

    // The voice link starts by itself while preparing; once the media are prepared and every
    // seat's tablet holds the package, the game can start. The start's answer is lost too: the next
    // poll shows the game running, and the page does not send the start again.
    await expect(await audioConnectionButton(page)).toHaveText('结束音频连接', { timeout: 60_000 });
    await devApi.post(`/sessions/${sessionId}/table/ready`);
    const start = page.getByRole('button', { name: /开始游戏/ });
    await expect(start).toBeEnabled();
    await devApi.post('/faults', { route: '/admin/game-sessions/*/control', kind: 'drop', bytes: 0 });
    await start.click();
    await expect(page.getByText('游戏进行中').first()).toBeVisible();
    await expect(tile(page, '音频')).toContainText('已就绪');
    // The lost answer stays on the page's message line until the next action.
    await expect(page.getByRole('alert')).toHaveCount(1);
    const startFailure = await page.getByRole('alert').textContent();
    expect(startFailure).toBe('Error: 无法连接服务，请检查网络后重试');

    const headerTop = await page
      .locator('header')
      .first()
      .evaluate((header) => header.getBoundingClientRect().top);
    // Outage: every request fails, in flight or new.
    await devApi.post('/outage', { ms: OUTAGE_MS });
    const outageStarted = Date.now();
    // Both feeds fail as the lost start did: the one failure is shown once, without moving the layout.
    await expect(tile(page, '事件')).toContainText('未连接');
    await expect(page.getByRole('alert')).toHaveText([startFailure ?? '']);
    expect(
      await page
        .locator('header')
        .first()
        .evaluate((header) => header.getBoundingClientRect().top),
    ).toBe(headerTop);
    await expect(page.getByText('连接中断')).toBeVisible();
    await expect(page.getByRole('button', { name: '暂停游戏' })).toBeDisabled();
    await expect(page.getByRole('button', { name: '结束并归档本局' })).toBeDisabled();
    await expect(voiceStatus).toContainText('Error: ');
    await expect(voiceStatus).not.toContainText('TypeError');
    const voiceButton = await audioConnectionButton(page);
    await expect(voiceButton).toHaveText('继续准备');
    await expect(tile(page, '音频')).toContainText('未就绪');
    expect(Date.now() - outageStarted, 'the failures show while the service is still away').toBeLessThan(OUTAGE_MS);

    // Back: the feeds recover without any action; the voice link waits for the host.
    await expect(tile(page, '事件')).toContainText('已连接', { timeout: OUTAGE_MS + 10_000 });
    await expect(page.getByRole('alert')).toHaveText([startFailure ?? '']);
    await expect(page.getByRole('button', { name: '暂停游戏' })).toBeEnabled();
    await expect(voiceButton).toHaveText('继续准备');
    await voiceButton.click();
    await expect(voiceButton).toHaveText('结束音频连接', { timeout: 60_000 });
    await expect(tile(page, '音频')).toContainText('已就绪');
    await expect(voiceStatus).not.toContainText('Error');

    // Controls work again, one key per press.
    await page.getByRole('button', { name: '暂停游戏' }).click();
    await expect(page.getByText('人工暂停')).toBeVisible();
    await expect(page.getByRole('alert')).toHaveCount(0);
    await page.getByRole('button', { name: '立即恢复' }).click();
    await expect(page.getByText('游戏进行中').first()).toBeVisible();

    const received = await receivedKeys(devApi);
    expect(received.prepare).toEqual(prepared.prepare);
    expect(
      received.control.map(({ operation, count, gameSessionId }) => ({ operation, count, gameSessionId })),
    ).toEqual(['start', 'pause', 'resume'].map((operation) => ({ operation, count: 1, gameSessionId: sessionId })));
    expect(await roomSessions(devApi)).toHaveLength(1);
  });
});
