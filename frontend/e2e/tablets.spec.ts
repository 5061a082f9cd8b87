import type { Page } from '@playwright/test';
import { answerConfirmation, expect, openRoute, test } from './support/fixtures';

function recordWrites(page: Page, serviceUrl: string) {
  const writes: Array<{ method: string; path: string; body: unknown }> = [];
  page.on('request', (request) => {
    const method = request.method();
    if (!request.url().startsWith(`${serviceUrl}/admin/tablets`) || method === 'GET' || method === 'OPTIONS') return;
    const data = request.postData();
    writes.push({ method, path: request.url().slice(serviceUrl.length), body: data ? JSON.parse(data) : null });
  });
  return writes;
}

async function openTablets(page: Page) {
  await openRoute(page, '/tablets');
  await expect(page.getByRole('heading', { name: '平板管理' })).toBeVisible();
  await expect(page.getByText('加载中...')).toHaveCount(0);
}

/** The table row whose first cell is the tablet id. */
const tabletRow = (page: Page, id: number) =>
  page.locator('tbody tr').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^${id}$`) }) });

async function pickRoom(page: Page, scope: ReturnType<Page['locator']>, search: string, name: string) {
  await scope.getByRole('textbox').last().fill(search);
  await page
    .getByRole('listbox')
    .getByRole('button', { name: new RegExp(name) })
    .click();
}

test.describe('tablets administration', () => {
  test('creates tablets with and without a room', async ({ consolePage: page, serviceUrl }) => {
    await openTablets(page);
    await expect(page.getByText('共 209 台平板')).toBeVisible();
    const writes = recordWrites(page, serviceUrl);

    await page.getByRole('button', { name: '新建平板' }).click();
    await expect(page.getByRole('button', { name: '新建平板' })).toBeDisabled();
    await page.getByPlaceholder('备注，可不填').fill('   ');
    await page.getByRole('button', { name: '保存' }).click();
    await expect(page.getByText('共 210 台平板')).toBeVisible();
    await expect(page.getByRole('heading', { name: '新建平板' })).toHaveCount(0);

    await page.getByRole('button', { name: '新建平板' }).click();
    const form = page.locator('section').filter({ has: page.getByRole('heading', { name: '新建平板' }) });
    await form.getByPlaceholder('备注，可不填').fill(' 前台备用 ');
    await pickRoom(page, form, 'A12', 'A12 青石厅');
    await form.getByRole('button', { name: '保存' }).click();
    await expect(page.getByText('共 211 台平板')).toBeVisible();

    expect(writes).toEqual([
      { method: 'POST', path: '/admin/tablets', body: { remark: '', roomId: null } },
      { method: 'POST', path: '/admin/tablets', body: { remark: '前台备用', roomId: 12 } },
    ]);
    const newest = tabletRow(page, 211);
    await expect(newest.getByText('A12 青石厅')).toBeVisible();
    await expect(tabletRow(page, 210).getByText('未绑定')).toHaveCount(2);
  });

  test('edits a row in place with the room picker', async ({ consolePage: page, serviceUrl }) => {
    await openTablets(page);
    const writes = recordWrites(page, serviceUrl);
    const row = tabletRow(page, 206);
    const roomName = (await row.locator('td').nth(3).textContent()) ?? '';
    await row.getByRole('button', { name: '编辑' }).click();
    await expect(row.getByRole('textbox').last()).toHaveValue(roomName);
    await expect(row.locator('td').nth(3)).toHaveText(roomName);

    await row.getByRole('button', { name: '清除绑定房间' }).click();
    await expect(row.locator('td').nth(3)).toHaveText('不绑定');
    await pickRoom(page, row, 'A03', 'A03 青石厅');
    await row.getByLabel('备注').fill('  换到 A03  ');
    await row.getByRole('button', { name: '保存' }).click();
    await expect(row.getByText('A03 青石厅')).toBeVisible();
    await expect(row.getByRole('button', { name: '保存' })).toHaveCount(0);
    expect(writes).toEqual([{ method: 'PUT', path: '/admin/tablets/206', body: { remark: '换到 A03', roomId: 3 } }]);
  });

  test('unbinds, switches and deletes', async ({ consolePage: page, serviceUrl }) => {
    await openTablets(page);
    const writes = recordWrites(page, serviceUrl);
    const bound = tabletRow(page, 205);
    await expect(tabletRow(page, 207).getByRole('button', { name: '解绑房间' })).toHaveCount(0);
    await bound.getByRole('button', { name: '解绑房间' }).click();
    await expect(bound.getByText('未绑定')).toHaveCount(2);
    await expect(bound.getByRole('button', { name: '解绑房间' })).toHaveCount(0);

    await bound.getByRole('button', { name: '停用平板' }).click();
    await expect(bound.getByText('已停用')).toBeVisible();
    await bound.getByRole('button', { name: '启用平板' }).click();
    await expect(bound.getByText('已启用')).toBeVisible();

    const countText = (await page.getByText(/^共 \d+ 台平板$/).textContent()) ?? '';
    const before = Number(/\d+/.exec(countText)?.[0]);
    await tabletRow(page, 208).getByRole('button', { name: '删除' }).click();
    await answerConfirmation(page, '确认删除该平板吗？', '取消');
    await expect(tabletRow(page, 208)).toHaveCount(1);
    await tabletRow(page, 208).getByRole('button', { name: '删除' }).click();
    await answerConfirmation(page, '确认删除该平板吗？', '确定');
    await expect(tabletRow(page, 208)).toHaveCount(0);
    await expect(page.getByText(`共 ${before - 1} 台平板`)).toBeVisible();

    expect(writes).toEqual([
      { method: 'PUT', path: '/admin/tablets/205', body: { roomId: null } },
      { method: 'PUT', path: '/admin/tablets/205', body: { isActive: false } },
      { method: 'PUT', path: '/admin/tablets/205', body: { isActive: true } },
      { method: 'DELETE', path: '/admin/tablets/208', body: null },
    ]);
  });
});
