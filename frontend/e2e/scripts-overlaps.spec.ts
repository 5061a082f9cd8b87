// The scripts page while an action runs, and its drawer's messages and backdrop, as a host meets
// them.
import type { Locator, Page } from '@playwright/test';
import { holdRequests } from './support/heldRequests';
import { answerConfirmation, expect, openRoute, test } from './support/fixtures';

async function openScripts(page: Page) {
  await openRoute(page, '/scripts');
  await expect(page.getByRole('heading', { name: '剧本管理' })).toBeVisible();
  await expect(page.getByText('加载中...')).toHaveCount(0);
}

const row = (page: Page, name: string) => page.getByRole('row').filter({ hasText: name });

/** Whether a person sees the element: the topmost element at its centre is the element itself. */
function onTop(locator: Locator) {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return hit !== null && element.contains(hit);
  });
}

test.describe('scripts page during an action', () => {
  test('Enter does not apply a search while a delete runs, and the list matches the applied keyword', async ({
    consolePage: page,
    serviceUrl,
    devApi,
  }) => {
    await devApi.service('POST', '/admin/scripts', { name: '待删剧本', intro: '删除用', remark: null });
    await openScripts(page);
    await expect(page.getByText('共 7 个剧本')).toBeVisible();
    const listed: string[] = [];
    page.on('request', (request) => {
      if (request.url().startsWith(`${serviceUrl}/admin/scripts?`)) listed.push(request.url().slice(serviceUrl.length));
    });
    const deletes = await holdRequests(page, serviceUrl, 'DELETE', /^\/admin\/scripts\/\d+$/);

    await row(page, '待删剧本').getByRole('button', { name: '删除' }).click();
    await answerConfirmation(page, '确认删除剧本「待删剧本」吗？相关房间会自动解绑。', '确定');
    const held = await deletes.nth(0);
    const search = page.getByPlaceholder('搜索剧本名称或介绍');
    await search.fill('雾港');
    await expect(page.getByRole('button', { name: '搜索' })).toBeDisabled();
    await search.press('Enter');
    await held.pass();

    await expect(page.getByText('共 6 个剧本')).toBeVisible();
    await expect(row(page, '待删剧本')).toHaveCount(0);
    await expect(page.locator('tbody tr')).toHaveCount(6);
    expect(listed).toEqual(['/admin/scripts?keyword=&page=1&pageSize=20']);

    // Once the delete is over, Enter applies the typed keyword, and the rows follow it.
    await search.press('Enter');
    await expect(page.getByText('共 1 个剧本')).toBeVisible();
    await expect(page.locator('tbody tr')).toHaveCount(1);
    await expect(row(page, '雾港旅馆谋杀案')).toBeVisible();
    expect(listed.at(-1)).toBe('/admin/scripts?keyword=%E9%9B%BE%E6%B8%AF&page=1&pageSize=20');
  });

  test('the drawer shows the save messages that the page line behind it holds', async ({
    consolePage: page,
    devApi,
  }) => {
    await openScripts(page);
    await page.getByRole('button', { name: '新建剧本' }).click();
    const drawer = page.getByRole('dialog', { name: '新建剧本' });
    await drawer.getByRole('button', { name: '保存' }).click();
    const message = drawer.getByRole('alert');
    await expect(message).toHaveText('剧本名称不能为空');
    expect(await onTop(message)).toBe(true);

    await drawer.getByLabel('剧本名称').fill('午夜列车');
    await drawer.getByLabel('剧本介绍').fill('末班车');
    await devApi.post('/faults', { kind: 'status', route: '/admin/scripts', method: 'POST', status: 500 });
    await drawer.getByRole('button', { name: '保存' }).click();
    await expect(message).toHaveText('服务暂时不可用（注入的故障）');
    expect(await onTop(message)).toBe(true);
    await expect(drawer.getByLabel('剧本名称')).toHaveValue('午夜列车');
  });

  test("the backdrop asks in the page's own dialog before dropping typed input", async ({ consolePage: page }) => {
    await openScripts(page);
    await row(page, '落雪山庄').getByRole('button', { name: '编辑' }).click();
    const drawer = page.getByRole('dialog', { name: '编辑剧本' });
    await drawer.getByLabel('备注').fill('未保存的备注');
    const backdrop = page.getByRole('button', { name: '关闭编辑剧本抽屉' });

    await backdrop.click({ position: { x: 20, y: 20 } });
    const question = page.getByRole('alertdialog', { name: '剧本内容尚未保存，确认关闭吗？' });
    await expect(question.getByRole('button', { name: '取消' })).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(question).toHaveCount(0);
    await expect(drawer.getByLabel('备注')).toHaveValue('未保存的备注');

    await backdrop.click({ position: { x: 20, y: 20 } });
    await answerConfirmation(page, '剧本内容尚未保存，确认关闭吗？', '确定');
    await expect(page.getByRole('dialog')).toHaveCount(0);
  });
});
