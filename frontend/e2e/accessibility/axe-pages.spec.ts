// Every page checked by axe-core against the WCAG 2.1 A and AA rules: nothing serious or critical
// in the default look (whose dark colours stay as they are, so colour contrast is left out there),
// and nothing serious at all in the high-contrast look, whether the system asks for it or the
// host turned it on in the settings.
import type { Page, TestInfo } from '@playwright/test';
import { seriousViolations, type AxeOptions } from '../support/axe';
import { expect, test } from '../support/fixtures';
import { walkAdminPages, walkRoomPages } from './pageWalk';

const liveSizes = [
  { width: 1024, height: 720 },
  { width: 1280, height: 800 },
];

/** Checks the page where the walk stands; the live room is also saved at both window sizes. */
const checker = (page: Page, options: AxeOptions, testInfo: TestInfo, look: string) => async (where: string) => {
  expect.soft(await seriousViolations(page, options), where).toEqual([]);
  if (where !== 'live room') return;
  const original = page.viewportSize();
  for (const size of liveSizes) {
    await page.setViewportSize(size);
    await page.screenshot({ path: testInfo.outputPath(`live-${look}-${size.width}x${size.height}.png`) });
  }
  if (original) await page.setViewportSize(original);
};

test.describe('accessibility', () => {
  test.setTimeout(120_000);

  test('the default look: every page and the live room with its drawers', async ({
    page,
    pageUrl,
    devApi,
  }, testInfo) => {
    const check = checker(page, { skipContrast: true }, testInfo, 'default');
    await walkAdminPages(page, pageUrl, check);
    await walkRoomPages(page, devApi, { id: 6, name: 'A06 钟楼厅' }, check);
  });

  test('the high-contrast look the system asks for: every page, contrast included', async ({
    page,
    pageUrl,
    devApi,
  }, testInfo) => {
    await page.emulateMedia({ contrast: 'more' });
    const check = checker(page, {}, testInfo, 'high-contrast');
    await walkAdminPages(page, pageUrl, check);
    await expect(page.locator('html')).toHaveAttribute('data-contrast', 'more');
    await walkRoomPages(page, devApi, { id: 7, name: 'A07 竹林厅' }, check);
  });
});
