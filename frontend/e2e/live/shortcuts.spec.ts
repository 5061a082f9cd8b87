// The live room by keyboard: pause and resume, mute, the event log, the shortcut help and the
// jump to the newest line, each named on its button's tooltip; the transcript keeps following
// its newest line while the pause banner comes and goes above it; ending the game asks first.
import type { Page } from '@playwright/test';
import { expect, test } from '../support/fixtures';
import { enterRoom, gameStartedElsewhere, soundLaunchOptions } from '../room/roomSupport';

const ROOM_ID = 6;
const ROOM = 'A06 钟楼厅';
const LINES = 40;

test.use({ launchOptions: soundLaunchOptions(), viewport: { width: 1280, height: 800 } });

function controls(page: Page) {
  return page.getByRole('region', { name: '演出控制' });
}

test('the host runs the room by keyboard', async ({ consolePage: page, devApi }) => {
  test.setTimeout(150_000);
  const id = await gameStartedElsewhere(devApi, ROOM_ID);
  for (let i = 1; i <= LINES; i++) await devApi.post(`/sessions/${id}/say`, { text: `旁白第 ${i} 句` });
  await enterRoom(page, ROOM);
  const transcript = page.getByRole('region', { name: '对话字幕' });
  const newest = transcript.getByText(`旁白第 ${LINES} 句`, { exact: true });
  await expect(newest).toBeInViewport();
  await controls(page).getByRole('button', { name: '恢复播报' }).click();
  await expect(page.locator('header').getByText('已就绪')).toBeVisible({ timeout: 30_000 });

  const pause = controls(page).getByRole('button', { name: '暂停游戏' });
  await expect(pause).toHaveAttribute('title', '暂停游戏（快捷键 P）');
  await page.keyboard.press('p');
  await expect(page.getByText('人工暂停')).toBeVisible();
  // The banner took height from the transcript; its newest line is still in view.
  await expect(newest).toBeInViewport();
  await expect(transcript.getByRole('button', { name: /^回到最新/ })).toHaveCount(0);
  await page.keyboard.press('P');
  await expect(page.getByText('人工暂停')).toHaveCount(0);
  await expect(pause).toBeVisible();
  await expect(newest).toBeInViewport();

  await page.keyboard.press('m');
  await expect(controls(page).getByRole('button', { name: '取消静音' })).toHaveAttribute('aria-pressed', 'true');
  await page.keyboard.press('m');
  await expect(controls(page).getByRole('button', { name: '静音' })).toHaveAttribute('aria-pressed', 'false');

  // While a dialog is open the keys are the dialog's.
  await page.keyboard.press('e');
  const log = page.getByRole('dialog', { name: '事件日志' });
  await expect(log.getByText('主持将播报静音')).toBeVisible();
  await expect(log.getByText('主持操作：暂停游戏')).toBeVisible();
  await page.keyboard.press('p');
  await log.getByRole('button', { name: '关闭' }).click();
  await expect(pause).toBeVisible();

  await page.keyboard.press('Shift+?');
  const help = page.getByRole('dialog', { name: '快捷键' });
  await expect(help.getByText('字幕回到最新一条')).toBeVisible();
  await help.getByRole('button', { name: '关闭' }).click();

  // Scrolled up, J brings the newest line back.
  await transcript.hover();
  await page.mouse.wheel(0, -2000);
  await expect(newest).not.toBeInViewport();
  await page.keyboard.press('j');
  await expect(newest).toBeInViewport();

  // Ending asks first; declining keeps the game running.
  await controls(page).getByRole('button', { name: '结束并归档本局' }).click();
  const question = page.getByRole('alertdialog', { name: /^结束并归档本局吗？/ });
  await question.getByRole('button', { name: '继续游戏' }).click();
  await expect(page.getByText('游戏进行中').first()).toBeVisible();
  await controls(page).getByRole('button', { name: '结束并归档本局' }).click();
  await question.getByRole('button', { name: '结束并归档' }).click();
  await expect(page.getByText('本局已结束').first()).toBeVisible();
});
