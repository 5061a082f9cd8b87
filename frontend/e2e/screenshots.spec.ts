// Screenshots of every page at the two review sizes, saved under the test output.
import { adminPages, expect, openRoute, saveScreenshots, signIn, test } from './support/fixtures';

test('screenshots of each page', async ({ page, pageUrl }, testInfo) => {
  await page.goto(pageUrl);
  await expect(page.getByPlaceholder('默认管理员手机号')).toBeVisible();
  await saveScreenshots(page, testInfo, 'login');

  // Signing in lands on the first of the admin pages, the rooms list.
  const [rooms, ...others] = adminPages;
  await signIn(page);
  await expect(page.getByText(rooms.ready)).toBeVisible();
  await saveScreenshots(page, testInfo, 'rooms');
  for (const { path, ready } of others) {
    await openRoute(page, path);
    await expect(page.getByText(ready)).toBeVisible();
    await saveScreenshots(page, testInfo, path.slice(1));
  }

  await openRoute(page, '/room-entry/7');
  await page.waitForLoadState('networkidle');
  await saveScreenshots(page, testInfo, 'room-entry');
});
