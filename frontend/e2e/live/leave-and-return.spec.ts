// A host steps away from a running game and comes back: the room page asks before any way out
// while this console broadcasts, resumes the broadcast with one prominent button and the
// microphone choice the host made for the session, and keeps the session's event log and silence
// clock across leaving the room and a reload.
import type { Page } from '@playwright/test';
import { expect, signIn, test } from '../support/fixtures';
import {
  controlElsewhere,
  enterRoom,
  gameStartedElsewhere,
  sessionRecord,
  soundLaunchOptions,
} from '../room/roomSupport';

const ROOM_ID = 5;
const ROOM = 'A05 落雪厅';

test.use({ launchOptions: soundLaunchOptions() });

function leaveQuestion(page: Page) {
  return page.getByRole('alertdialog', { name: /离开房间后，房间的播报和现场收音会停止，游戏仍会继续进行/ });
}

async function resumeBroadcastWithMicrophone(page: Page) {
  const resume = page.getByRole('region', { name: '演出控制' }).getByRole('button', { name: '恢复播报' });
  await expect(resume).toBeInViewport();
  await resume.click();
  await expect(page.getByRole('region', { name: '演出控制' }).getByText('收音中')).toBeVisible({ timeout: 30_000 });
  await expect(resume).toHaveCount(0);
}

/** Seconds on the silence clock. */
async function silentSeconds(page: Page): Promise<number> {
  const text = (await page.getByRole('timer', { name: '桌面静默' }).textContent()) ?? '';
  const [, minutes, seconds] = /(\d+):(\d{2})/.exec(text) ?? [];
  return Number(minutes) * 60 + Number(seconds);
}

async function openEventLog(page: Page) {
  await page.getByRole('button', { name: '事件日志' }).click();
  return page.getByRole('dialog', { name: '事件日志' });
}

/** The room entered again: the silence clock went on, the log kept its lines, the broadcast resumes with the microphone. */
async function expectAsLeft(page: Page) {
  expect(await silentSeconds(page)).toBeGreaterThanOrEqual(4);
  const log = await openEventLog(page);
  await expect(log.getByText('主持开启现场收音')).toBeVisible();
  await log.getByRole('button', { name: '关闭' }).click();
  await resumeBroadcastWithMicrophone(page);
}

test('leaving a broadcast asks first; coming back resumes it as the host left it', async ({
  consolePage: page,
  devApi,
}) => {
  test.setTimeout(180_000);
  const id = await gameStartedElsewhere(devApi, ROOM_ID);
  const owner = async () => (await sessionRecord(devApi, id)).microphone.dmOwner;

  // Without this console's link nothing holds the host back, and the way to the broadcast is one
  // button in the show controls.
  await enterRoom(page, ROOM);
  await page.getByRole('link', { name: '房间管理', exact: true }).click();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  await enterRoom(page, ROOM);
  await page.getByRole('button', { name: '开启收音' }).click();
  await resumeBroadcastWithMicrophone(page);
  expect(await owner()).not.toBe('');

  // Every way out asks; staying keeps the broadcast as it was.
  await page.getByRole('link', { name: '房间管理', exact: true }).click();
  await expect(leaveQuestion(page)).toBeVisible();
  await leaveQuestion(page).getByRole('button', { name: '留在房间' }).click();
  await page.getByRole('button', { name: '退出登录' }).click();
  await leaveQuestion(page).getByRole('button', { name: '留在房间' }).click();
  await expect(leaveQuestion(page)).toHaveCount(0);
  await expect(page.getByRole('heading', { name: ROOM, level: 1 })).toBeVisible();
  await expect(page.locator('header').getByText('已就绪')).toBeVisible();
  expect(await owner()).not.toBe('');

  await expect.poll(() => silentSeconds(page), { timeout: 20_000 }).toBeGreaterThanOrEqual(4);
  const log = await openEventLog(page);
  await expect(log.getByText('主持开启现场收音')).toBeVisible();
  await log.getByRole('button', { name: '关闭' }).click();

  // Leaving for real stops this console's broadcast.
  await page.getByRole('link', { name: '系统设置' }).click();
  await leaveQuestion(page).getByRole('button', { name: '离开并停止播报' }).click();
  await expect(page.getByRole('heading', { name: '系统设置', level: 1 })).toBeVisible();
  await page.getByRole('link', { name: '房间管理', exact: true }).click();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  await expect.poll(owner, { timeout: 15_000 }).toBe('');

  // Back in the room: the session's log and silence clock are as the host left them, and the
  // broadcast resumes with the microphone again.
  await enterRoom(page, ROOM);
  await expectAsLeft(page);

  // A reload (the console starts again at the rooms list): still the same. The room is left
  // first, so that the service has the voice link back (a reload gives it back only once its
  // lease runs out).
  await page.getByRole('link', { name: '房间管理', exact: true }).click();
  await leaveQuestion(page).getByRole('button', { name: '离开并停止播报' }).click();
  await expect.poll(owner, { timeout: 15_000 }).toBe('');
  await page.reload();
  if (await page.getByPlaceholder('默认管理员手机号').isVisible()) await signIn(page);
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  await enterRoom(page, ROOM);
  await expectAsLeft(page);

  await controlElsewhere(devApi, id, 'stop');
});
