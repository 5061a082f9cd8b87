// Screenshots of every page at the two review sizes, saved under the test output.
import { expect, openRoute, saveScreenshots, test } from './support/fixtures';

test('screenshots of each page', async ({ page, pageUrl }, testInfo) => {
  await page.goto(pageUrl);
  await expect(page.getByPlaceholder('默认管理员手机号')).toBeVisible();
  await saveScreenshots(page, testInfo, 'login');

  const { signIn } = await import('./support/fixtures');
  await signIn(page);
  await expect(page.getByText('共 45 间房间')).toBeVisible();
  await saveScreenshots(page, testInfo, 'rooms');

  const pages: Array<[string, string, string]> = [
    ['/scripts', 'scripts', '共 6 个剧本'],
    ['/tablets', 'tablets', '共 209 台平板'],
    ['/app-releases', 'app-releases', '当前可下载版本：2'],
    ['/settings', 'settings', '业务时间'],
    ['/room-entry/7', 'room-entry', ''],
  ];
  for (const [path, name, ready] of pages) {
    await openRoute(page, path);
    if (ready) await expect(page.getByText(ready)).toBeVisible();
    else await page.waitForLoadState('networkidle');
    await saveScreenshots(page, testInfo, name);
  }
});
