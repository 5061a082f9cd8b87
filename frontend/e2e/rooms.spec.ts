import { expect, test } from './support/fixtures';

test.describe('rooms list', () => {
  test('pages through the 45 seeded rooms', async ({ consolePage: page, serviceUrl }) => {
    const roomRequests: string[] = [];
    page.on('request', (request) => {
      if (request.url().startsWith(`${serviceUrl}/admin/rooms`))
        roomRequests.push(request.url().slice(serviceUrl.length));
    });
    // Each step waits on the rows of the page asked for: the pager shows the new number at once,
    // while the cards of the page before stay on show, marked busy, until the answer arrives.
    const cards = page.locator('[aria-busy="false"]').getByRole('article');
    const names = page.locator('[aria-busy="false"] article h2');
    await expect(names.first()).toHaveText('A01 雾港厅');
    await expect(cards).toHaveCount(20);
    await expect(page.getByText('共 45 间房间')).toBeVisible();
    await expect(page.getByText('1 / 3')).toBeVisible();
    await expect(page.getByRole('button', { name: '上一页' })).toBeDisabled();

    await page.getByRole('button', { name: '下一页' }).click();
    await expect(names.first()).toHaveText('B06 青石厅');
    await expect(page.getByText('2 / 3')).toBeVisible();
    await page.getByRole('button', { name: '下一页' }).click();
    await expect(names.first()).toHaveText('C11 落雪厅');
    await expect(cards).toHaveCount(5);
    await expect(page.getByText('3 / 3')).toBeVisible();
    await expect(page.getByRole('button', { name: '下一页' })).toBeDisabled();
    expect(roomRequests).toEqual(['/admin/rooms?page=2&pageSize=20', '/admin/rooms?page=3&pageSize=20']);

    await page.getByRole('button', { name: '刷新房间' }).click();
    await expect.poll(() => roomRequests.at(-1)).toBe('/admin/rooms?page=3&pageSize=20');
  });

  test('offers a way in only to rooms with a script', async ({ consolePage: page }) => {
    const bound = page.getByRole('article').filter({ has: page.getByRole('heading', { name: 'A07 竹林厅' }) });
    const unbound = page.getByRole('article').filter({ has: page.getByRole('heading', { name: 'A09 书香厅' }) });
    await expect(unbound.getByText('尚未绑定剧本')).toBeVisible();
    await expect(unbound.getByRole('link', { name: '进入房间' })).toHaveCount(0);

    await bound.getByRole('link', { name: '进入房间' }).click();
    await expect
      .poll(() =>
        page.evaluate(
          () =>
            (window as unknown as { __lumaroRouter: { state: { location: { pathname: string } } } }).__lumaroRouter
              .state.location.pathname,
        ),
      )
      .toBe('/room-entry/7');
    await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toHaveCount(0);
  });

  test("shows a failed load with the service's message and keeps the cards", async ({ consolePage: page, devApi }) => {
    await expect(page.getByRole('article')).toHaveCount(20);
    await devApi.post('/faults', { kind: 'status', route: '/admin/rooms', method: 'GET', status: 503 });
    await page.getByRole('button', { name: '刷新房间' }).click();
    await expect(page.getByText('服务暂时不可用（注入的故障）')).toBeVisible();
    await expect(page.getByRole('article')).toHaveCount(20);
  });
});
