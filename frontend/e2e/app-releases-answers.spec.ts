// The releases page with answers that come late, twice or malformed.
import type { Page } from '@playwright/test';
import type { DevApi } from './support/devApi';
import { holdRequests } from './support/heldRequests';
import { expect, test } from './support/fixtures';

const releaseRow = (page: Page, version: string) => page.getByRole('row').filter({ hasText: version });
const staleList = [
  { id: 99, versionName: '0.0.1-stale', fileSize: 1, changeLog: '', createdAt: '2026-01-01', isActive: true },
];

async function openReleases(page: Page) {
  await page.getByRole('link', { name: '版本更新' }).click();
  await expect(page.getByRole('heading', { name: '应用更新' })).toBeVisible();
}

/** The releases on show, the page's download-address requests held, and the count of opened URLs. */
async function releasesWithHeldDownloads(page: Page, serviceUrl: string, devApi: DevApi) {
  await openReleases(page);
  await expect(page.getByText('当前可下载版本：2')).toBeVisible();
  const asked = await holdRequests(page, serviceUrl, 'POST', /\/download-url$/);
  return { asked, opened: (await devApi.openedUrls()).length };
}

test.describe('app releases answers', () => {
  test('a download answer without an address shows the fallback message and opens nothing', async ({
    consolePage: page,
    serviceUrl,
    devApi,
  }) => {
    const { asked, opened } = await releasesWithHeldDownloads(page, serviceUrl, devApi);

    const malformed = [null, {}, { downloadUrl: '' }, { downloadUrl: 42 }];
    for (const [index, data] of malformed.entries()) {
      await releaseRow(page, '2.3.0').getByRole('button', { name: '下载' }).click();
      const held = await asked.nth(index);
      // The click cleared the message of the round before.
      await expect(page.getByRole('alert')).toHaveCount(0);
      await held.answerWithData(data);
      await expect(page.getByRole('alert')).toHaveText('生成下载地址失败');
    }
    expect(await devApi.openedUrls()).toHaveLength(opened);
  });

  test('a double click on "下载" asks for one address and opens the browser once', async ({
    consolePage: page,
    serviceUrl,
    devApi,
  }) => {
    const { asked, opened } = await releasesWithHeldDownloads(page, serviceUrl, devApi);

    await releaseRow(page, '2.3.0').getByRole('button', { name: '下载' }).dblclick();
    await releaseRow(page, '2.3.0').getByRole('button', { name: '下载' }).click();
    await (await asked.nth(0)).pass();
    await expect.poll(async () => (await devApi.openedUrls()).length).toBe(opened + 1);
    expect(asked.count()).toBe(1);

    // Once it is over, "下载" asks again.
    await releaseRow(page, '2.3.0').getByRole('button', { name: '下载' }).click();
    await (await asked.nth(1)).pass();
    await expect.poll(async () => (await devApi.openedUrls()).length).toBe(opened + 2);
    await expect(page.getByRole('alert')).toHaveCount(0);
  });

  test('only the latest list load fills the table and ends the loading row', async ({
    consolePage: page,
    serviceUrl,
  }) => {
    const lists = await holdRequests(page, serviceUrl, 'GET', /^\/admin\/app-releases$/);
    await openReleases(page);
    const refresh = page.getByRole('button', { name: '刷新' });
    const loadingRow = page.getByRole('cell', { name: '加载中...' });

    // The load on show answers after a "刷新" started a newer one.
    const onShow = await lists.nth(0);
    await refresh.click();
    const newer = await lists.nth(1);
    await onShow.answerWithData(staleList);
    await onShow.handled();
    await expect(loadingRow).toBeVisible();
    await expect(releaseRow(page, '0.0.1-stale')).toHaveCount(0);
    await newer.pass();
    await expect(releaseRow(page, '2.3.0')).toBeVisible();
    await expect(loadingRow).toHaveCount(0);

    // Two presses: the newer answers first, the older one later must not replace it.
    await refresh.click();
    const older = await lists.nth(2);
    await refresh.click();
    const latest = await lists.nth(3);
    await latest.pass();
    await expect(releaseRow(page, '2.3.0')).toBeVisible();
    await older.answerWithData(staleList);
    await older.handled();
    await expect(releaseRow(page, '0.0.1-stale')).toHaveCount(0);
    await expect(releaseRow(page, '2.3.0')).toBeVisible();
    await expect(page.getByText('当前可下载版本：2')).toBeVisible();
  });
});
