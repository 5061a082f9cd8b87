import type { Page, Request } from '@playwright/test';
import { answerConfirmation, expect, openRoute, test } from './support/fixtures';

interface Script {
  scriptId: number;
  name: string;
  intro: string;
  remark: string | null;
}

async function openScripts(page: Page) {
  await openRoute(page, '/scripts');
  await expect(page.getByRole('heading', { name: '剧本管理' })).toBeVisible();
  await expect(page.getByText('加载中...')).toHaveCount(0);
}

function recordWrites(page: Page, serviceUrl: string) {
  const writes: Array<{ method: string; path: string; body: unknown }> = [];
  page.on('request', (request: Request) => {
    if (!request.url().startsWith(`${serviceUrl}/admin/scripts`) || request.method() === 'GET') return;
    if (request.method() === 'OPTIONS') return;
    const data = request.postData();
    writes.push({
      method: request.method(),
      path: request.url().slice(serviceUrl.length),
      body: data ? JSON.parse(data) : null,
    });
  });
  return writes;
}

const row = (page: Page, name: string) => page.getByRole('row').filter({ hasText: name });

test.describe('scripts administration', () => {
  test('searches by keyword and clears the search', async ({ consolePage: page, serviceUrl }) => {
    await openScripts(page);
    await expect(page.getByText('共 6 个剧本')).toBeVisible();
    const clear = page.getByRole('button', { name: '清空' });
    await expect(clear).toBeDisabled();

    const listed: string[] = [];
    page.on('request', (r) => {
      if (r.url().startsWith(`${serviceUrl}/admin/scripts?`)) listed.push(r.url().slice(serviceUrl.length));
    });
    await page.getByPlaceholder('搜索剧本名称或介绍').fill('  雾港 ');
    await page.getByPlaceholder('搜索剧本名称或介绍').press('Enter');
    await expect(page.getByText('共 1 个剧本')).toBeVisible();
    await expect(row(page, '雾港旅馆谋杀案')).toBeVisible();
    expect(listed).toEqual(['/admin/scripts?keyword=%E9%9B%BE%E6%B8%AF&page=1&pageSize=20']);

    await page.getByRole('button', { name: '搜索' }).click();
    await clear.click();
    await expect(page.getByText('共 6 个剧本')).toBeVisible();
    expect(listed).toEqual([
      '/admin/scripts?keyword=%E9%9B%BE%E6%B8%AF&page=1&pageSize=20',
      '/admin/scripts?keyword=&page=1&pageSize=20',
    ]);
    await expect(clear).toBeDisabled();
  });

  test('validates and trims a new script', async ({ consolePage: page, serviceUrl, devApi }) => {
    await openScripts(page);
    const writes = recordWrites(page, serviceUrl);
    await page.getByRole('button', { name: '新建剧本' }).click();
    const drawer = page.getByRole('dialog', { name: '新建剧本' });
    await expect(drawer.getByText('填写剧本名称、介绍和备注。')).toBeVisible();

    await drawer.getByRole('button', { name: '保存' }).click();
    await expect(page.getByRole('alert')).toHaveText('剧本名称不能为空');
    await drawer.getByLabel('剧本名称').fill(' \n ');
    await drawer.getByRole('button', { name: '保存' }).click();
    await expect(page.getByRole('alert')).toHaveText('剧本名称不能为空');
    await drawer.getByLabel('剧本名称').fill('\n  午夜列车  ');
    await drawer.getByLabel('剧本介绍').fill('　 ');
    await drawer.getByRole('button', { name: '保存' }).click();
    await expect(page.getByRole('alert')).toHaveText('剧本介绍不能为空');
    expect(writes).toEqual([]);

    await drawer.getByLabel('剧本介绍').fill('  末班车上的七个陌生人。\n');
    await drawer.getByLabel('备注').fill('   ');
    await drawer.getByRole('button', { name: '保存' }).click();
    await expect(drawer).toHaveCount(0);
    await expect(page.getByRole('alert')).toHaveCount(0);
    await expect(row(page, '午夜列车')).toBeVisible();
    await expect(row(page, '午夜列车').getByText('暂无备注')).toBeVisible();
    expect(writes).toEqual([
      {
        method: 'POST',
        path: '/admin/scripts',
        body: { name: '午夜列车', intro: '末班车上的七个陌生人。', remark: null },
      },
    ]);
    const listed = await devApi.service<{ items: Script[] }>('GET', '/admin/scripts?keyword=末班车&page=1&pageSize=20');
    expect(listed.items).toMatchObject([{ name: '午夜列车', intro: '末班车上的七个陌生人。', remark: null }]);
  });

  test('edits a script whose remark is empty', async ({ consolePage: page, serviceUrl }) => {
    await openScripts(page);
    const writes = recordWrites(page, serviceUrl);
    await row(page, '星河列车').getByRole('button', { name: '编辑' }).click();
    const drawer = page.getByRole('dialog', { name: '编辑剧本' });
    await expect(drawer.getByLabel('剧本名称')).toHaveValue('星河列车');
    await expect(drawer.getByLabel('备注')).toHaveValue('');
    await expect(page.getByRole('button', { name: '新建剧本' })).toBeDisabled();
    await drawer.getByLabel('剧本名称').fill('星河列车（重制版）');
    await drawer.getByRole('button', { name: '保存' }).click();
    await expect(drawer).toHaveCount(0);
    await expect(row(page, '星河列车（重制版）')).toBeVisible();
    expect(writes).toHaveLength(1);
    expect(writes[0]).toMatchObject({
      method: 'PUT',
      path: '/admin/scripts/2',
      body: { name: '星河列车（重制版）', remark: null },
    });

    await row(page, '落雪山庄').getByRole('button', { name: '编辑' }).click();
    await page.getByRole('button', { name: '关闭编辑剧本抽屉' }).click({ position: { x: 20, y: 20 } });
    await expect(page.getByRole('dialog')).toHaveCount(0);
    expect(writes).toHaveLength(1);
  });

  test('deletes after the confirmation and goes back a page when the last page empties', async ({
    consolePage: page,
    devApi,
  }) => {
    // Exactly one script on page 2, whatever earlier tests of this file created.
    const { total } = await devApi.service<{ total: number }>('GET', '/admin/scripts?keyword=&page=1&pageSize=1');
    for (let i = 1; i <= 21 - total; i++) {
      await devApi.service('POST', '/admin/scripts', { name: `批量剧本${i}`, intro: '用于翻页', remark: null });
    }
    await openScripts(page);
    await expect(page.getByText('共 21 个剧本')).toBeVisible();
    await page.getByRole('button', { name: '下一页' }).click();
    // Page 2's one row, not the loading row that stands in the table while it loads.
    const lastRow = page.locator('tbody tr').filter({ has: page.getByRole('button', { name: '删除' }) });
    await expect(lastRow).toHaveCount(1);
    await expect(page.locator('tbody tr')).toHaveCount(1);
    await expect(page.getByText('2 / 2')).toBeVisible();
    const name = (await lastRow.locator('td').nth(1).textContent()) ?? '';

    const question = `确认删除剧本「${name}」吗？相关房间会自动解绑。`;
    await lastRow.getByRole('button', { name: '删除' }).click();
    await answerConfirmation(page, question, '取消');
    await expect(page.getByText('共 21 个剧本')).toBeVisible();
    // Focus is back on the row's button, so the keyboard goes on where it was.
    await expect(lastRow.getByRole('button', { name: '删除' })).toBeFocused();

    await lastRow.getByRole('button', { name: '删除' }).press('Enter');
    await answerConfirmation(page, question, '确定');
    await expect(page.getByText('共 20 个剧本')).toBeVisible();
    await expect(page.getByText('1 / 1')).toBeVisible();
    await expect(page.locator('tbody tr')).toHaveCount(20);
  });
});
