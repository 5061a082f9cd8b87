// The host signs out in the middle of a line: the voice link's last reports and its lease
// release still go out signed in, so the service holds no lease of the signed-out console, and
// signing in again opens the voice link of the same session without a conflict.
import { ADMIN_PASSWORD, ADMIN_PHONE } from '../support/devApi';
import { expect, test } from '../support/fixtures';
import { queueOf, sessionRecord, soundLaunchOptions, startGameIn } from '../room/roomSupport';

const ROOM = { id: 5, name: 'A05 落雪厅' };

test.use({ launchOptions: soundLaunchOptions() });

test('signing out from a live room hands the line and the lease back before the sign-in goes', async ({
  consolePage: page,
  devApi,
}) => {
  test.setTimeout(120_000);
  const id = await startGameIn(page, devApi, ROOM);
  await expect.poll(async () => (await queueOf(devApi, id))[0]?.positionMs ?? 0).toBeGreaterThanOrEqual(700);
  expect((await sessionRecord(devApi, id)).microphone.dmOwner).not.toBe('');

  const refused: string[] = [];
  page.on('response', (response) => {
    if (response.status() === 401) refused.push(`${response.request().method()} ${response.url()}`);
  });
  await page.getByRole('button', { name: '退出登录' }).click();
  // Signing out of a broadcast asks first.
  await page.getByRole('alertdialog').getByRole('button', { name: '离开并停止播报' }).click();
  await expect(page.getByRole('button', { name: '登录', exact: true })).toBeVisible();

  expect(refused).toEqual([]);
  const record = await sessionRecord(devApi, id);
  expect(record.microphone.dmOwner).toBe('');
  // The line was handed back where it stopped, ready to be resumed.
  expect(record.queue[0].status).toBe('failed');
  expect(record.queue[0].positionMs).toBeGreaterThanOrEqual(700);

  // Signed in again, the console shows the room it showed at sign-out.
  await page.getByPlaceholder('默认管理员手机号').fill(ADMIN_PHONE);
  await page.getByPlaceholder('默认管理员密码').fill(ADMIN_PASSWORD);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByRole('heading', { name: ROOM.name, level: 1 })).toBeVisible();
  await page.getByText('音频连接', { exact: true }).click();
  await page.getByRole('button', { name: '继续准备' }).click();
  const panel = page.getByRole('region', { name: '语音面板' });
  await expect(panel.getByRole('status')).toHaveText('播放设备和本场固定录音已准备，现场收音未启用', {
    timeout: 30_000,
  });
  await expect(page.getByText(/Error/)).toHaveCount(0);
  expect(refused).toEqual([]);
});
