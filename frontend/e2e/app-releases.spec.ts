import { expect, test } from './support/fixtures';

test.describe('app releases', () => {
  test('lists the releases and opens a download through the shell', async ({ consolePage: page, devApi }) => {
    await page.getByRole('link', { name: '版本更新' }).click();
    await expect(page.getByRole('heading', { name: '应用更新' })).toBeVisible();
    await expect(page.getByText('当前可下载版本：2')).toBeVisible();
    const current = page.getByRole('row').filter({ hasText: '2.3.0' });
    await expect(current.getByText('1.5 MB')).toBeVisible();
    await expect(current.getByText('可下载', { exact: true })).toBeVisible();
    const withdrawn = page.getByRole('row').filter({ hasText: '2.1.0' });
    await expect(withdrawn.getByText('已下架', { exact: true })).toBeVisible();
    await expect(withdrawn.getByRole('button', { name: '下载' })).toBeDisabled();

    const answer = page.waitForResponse(
      (response) =>
        new URL(response.url()).pathname.endsWith('/download-url') && response.request().method() === 'POST',
    );
    await current.getByRole('button', { name: '下载' }).click();
    const { data } = (await (await answer).json()) as { data: { downloadUrl: string } };
    expect(data.downloadUrl).toMatch(/^https?:\/\//);
    await expect.poll(() => devApi.openedUrls()).toContain(data.downloadUrl);
    await expect(page.getByRole('alert')).toHaveCount(0);
  });

  test('shows a failed download-address call above the list', async ({ consolePage: page, devApi }) => {
    await page.getByRole('link', { name: '版本更新' }).click();
    await expect(page.getByText('当前可下载版本：2')).toBeVisible();
    await devApi.post('/faults', { kind: 'status', route: '/admin/app-releases/*/download-url', status: 500 });
    await page.getByRole('row').filter({ hasText: '2.2.1' }).getByRole('button', { name: '下载' }).click();
    await expect(page.getByRole('alert')).toHaveText('服务暂时不可用（注入的故障）');
    await expect(page.getByRole('row')).toHaveCount(4);
  });

  test('a dropped connection and a desktop without a browser each show one Chinese line', async ({
    consolePage: page,
    pageUrl,
    serviceUrl,
  }) => {
    await page.getByRole('link', { name: '版本更新' }).click();
    await expect(page.getByText('当前可下载版本：2')).toBeVisible();
    const download = page.getByRole('row').filter({ hasText: '2.3.0' }).getByRole('button', { name: '下载' });

    await page.route(`${serviceUrl}/admin/app-releases/*/download-url`, (route) => route.abort('connectionreset'));
    await download.click();
    await expect(page.getByRole('alert')).toHaveText('无法连接服务，请检查网络后重试');
    await page.unroute(`${serviceUrl}/admin/app-releases/*/download-url`);

    // The desktop program's answer when no application handles web addresses.
    await page.route(`${pageUrl}/__shell/open-url`, (route) =>
      route.fulfill({ status: 200, json: { error: 'no browser is set up to open the address' } }),
    );
    await download.click();
    await expect(page.getByRole('alert')).toHaveText('没有可用的浏览器打开下载地址，请先设置系统默认浏览器');
  });
});

test.describe('settings', () => {
  test('shows the fixed notes and leads back to the rooms without any request', async ({
    consolePage: page,
    serviceUrl,
  }) => {
    const requests: string[] = [];
    page.on('request', (request) => {
      if (request.url().startsWith(serviceUrl)) requests.push(request.url());
    });
    await page.getByRole('link', { name: '系统设置' }).click();
    await expect(page.getByText('主持端的开场与资源设置。')).toBeVisible();
    for (const [heading, text] of [
      ['现场麦克风', '在房间准备页选择“不使用麦克风”，可以不开启现场收音直接开场，回答仍由主持端播报。'],
      [
        '剧本资源',
        '准备游戏时提前下载并校验本场图片和固定音频，准备完成后才允许开始。已校验的桌面缓存可在下次准备时复用。',
      ],
      ['业务时间', '统一使用 UTC+8。'],
    ]) {
      await expect(page.getByRole('heading', { name: heading })).toBeVisible();
      await expect(page.getByText(text, { exact: true })).toBeVisible();
    }
    expect(requests).toEqual([]);
    await page.getByRole('link', { name: '返回房间管理' }).click();
    await expect(page.getByText('共 45 间房间')).toBeVisible();
  });
});
