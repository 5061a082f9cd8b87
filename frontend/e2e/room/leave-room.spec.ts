// The host prepares a session whose media download slowly, watches the preparation progress,
// then leaves the room: the prepared media are released and so is the voice lease.
import { expect, test } from '../support/fixtures';
import { enterRoom, latestSessionId, sessionRecord, soundLaunchOptions } from './roomSupport';

const ROOM_ID = 9;
const ASSETS = 5;

test.use({ launchOptions: soundLaunchOptions() });

test('leaving the room releases the prepared media and the lease', async ({ consolePage: page, devApi, pageUrl }) => {
  test.setTimeout(120_000);
  // A package of its own, so that nothing of it is cached yet, bound to the room without a script.
  await devApi.post('/packages/synthetic', {
    assetCount: ASSETS,
    assetSize: 40_000,
    mimeType: 'image/png',
    documents: 1,
    variant: `leave-${Date.now()}`,
    roomId: ROOM_ID,
  });
  await devApi.post('/faults', {
    kind: 'delay',
    route: '/admin/game-sessions/*/documents/**',
    delayMs: 900,
    times: ASSETS,
  });
  await page.reload();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  const roomName = (await devApi.service<{ name: string }>('GET', `/admin/rooms/${ROOM_ID}`)).name;
  await enterRoom(page, roomName);
  await expect(page.getByText('角色 0人')).toBeVisible();
  await page.getByRole('button', { name: '准备游戏' }).click();

  const progress = page.getByRole('progressbar', { name: '本场资源准备进度' });
  await expect(progress).toBeVisible({ timeout: 15_000 });
  await expect(progress).toHaveAttribute('aria-valuemax', String(ASSETS));
  await expect(page.getByRole('status')).toHaveText(/^正在准备本场图片与录音 \d \/ 5$/);
  await expect(page.getByText('音频已就绪')).toBeVisible({ timeout: 30_000 });
  await expect(progress).toBeHidden();
  // No seats: the session can start as soon as the audio is ready.
  await expect(page.getByRole('button', { name: /开始游戏/ })).toBeEnabled();

  const id = await latestSessionId(devApi, ROOM_ID);
  const record = await sessionRecord(devApi, id);
  const assetId = record.runtime.package.content.documents[0].media[0].assetId;
  const published = `${pageUrl}/desktop-media/${assetId}`;
  // Through the browser context, which holds the devshell's launch secret from the page.
  const mediaStatus = async () => (await page.request.get(published)).status();
  expect(await mediaStatus()).toBe(200);
  expect(record.microphone.dmOwner).not.toBe('');

  await page.getByRole('link', { name: '返回' }).click();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  await expect.poll(mediaStatus).toBe(404);
  await expect.poll(async () => (await sessionRecord(devApi, id)).microphone.dmOwner).toBe('');
});
