// The tablets table while a row's save runs: "编辑" stays usable, and an edit opened meanwhile
// keeps its input when the save answers.
import type { Page } from '@playwright/test';
import { holdRequests } from './support/heldRequests';
import { expect, openRoute, test } from './support/fixtures';

/** The table row whose first cell is the tablet id. */
const tabletRow = (page: Page, id: number) =>
  page.locator('tbody tr').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^${id}$`) }) });

test('an edit opened on another row survives the answer of a save', async ({ consolePage: page, serviceUrl }) => {
  await openRoute(page, '/tablets');
  await expect(page.getByText('共 209 台平板')).toBeVisible();
  const saves = await holdRequests(page, serviceUrl, 'PUT', /^\/admin\/tablets\/209$/);

  await tabletRow(page, 209).getByRole('button', { name: '编辑' }).click();
  await tabletRow(page, 209).getByLabel('备注').fill('209 已改');
  await tabletRow(page, 209).getByRole('button', { name: '保存' }).click();
  const held = await saves.nth(0);

  await tabletRow(page, 208).getByRole('button', { name: '编辑' }).click();
  await tabletRow(page, 208).getByLabel('备注').fill('208 改到一半');
  await held.pass();

  await expect(tabletRow(page, 209).getByText('209 已改')).toBeVisible();
  await expect(page.getByRole('button', { name: '刷新' })).toBeEnabled();
  await expect(tabletRow(page, 208).getByLabel('备注')).toHaveValue('208 改到一半');
  await expect(tabletRow(page, 208).getByRole('button', { name: '保存' })).toBeEnabled();
});
