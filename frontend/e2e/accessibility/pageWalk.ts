// A walk through every page of the console, calling `check` wherever there is something new to
// see: the sign-in form, each administration page, the page's own question, a room without a
// script, a room before and while preparing, and the live room with each of its drawers open.
import type { Page } from '@playwright/test';
import type { DevApi } from '../support/devApi';
import { adminPages, expect, openRoute, signIn } from '../support/fixtures';
import { enterRoom, prepareGame, startGame } from '../room/roomSupport';

export type Check = (where: string) => Promise<void>;

/** Each drawer of the live room: the button that opens it, and its title. */
const drawers: [string | RegExp, string][] = [
  [/^资源 \d+\/\d+$/, '玩家名册'],
  ['事件日志', '事件日志'],
  ['阶段计划', '阶段计划'],
  ['Prompt 快照', 'Prompt 快照'],
  ['本场资料与角色', '本场资料与角色'],
];

export async function walkAdminPages(page: Page, pageUrl: string, check: Check) {
  await page.goto(pageUrl);
  await expect(page.getByPlaceholder('默认管理员手机号')).toBeVisible();
  await check('sign-in');
  await signIn(page);
  for (const { path, ready } of adminPages) {
    await openRoute(page, path);
    await expect(page.getByText(ready)).toBeVisible();
    await check(path);
  }
  await openRoute(page, '/scripts');
  await page.getByRole('button', { name: '删除' }).first().click();
  await expect(page.getByRole('alertdialog')).toBeVisible();
  await check('confirmation dialog');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('alertdialog')).toHaveCount(0);
}

/** The room pages, on a signed-in page showing the rooms list; `room` must have no session yet. */
export async function walkRoomPages(page: Page, devApi: DevApi, room: { id: number; name: string }, check: Check) {
  await openRoute(page, '/room-entry/9');
  await expect(page.getByText('请先在后台绑定剧本。')).toBeVisible();
  await check('room without a script');
  await openRoute(page, '/rooms');
  await enterRoom(page, room.name);
  await check('room entry');
  const id = await prepareGame(page, devApi, room.id);
  await check('room preparing');
  await startGame(page, devApi, id);
  await check('live room');
  for (const [opener, drawer] of drawers) {
    await page.getByRole('button', { name: opener }).first().click();
    const open = page.getByRole('dialog', { name: drawer });
    await expect(open).toBeVisible();
    await check(`live room, ${drawer}`);
    await open.getByRole('button', { name: '关闭' }).first().click();
    await expect(open).toHaveCount(0);
  }
}
