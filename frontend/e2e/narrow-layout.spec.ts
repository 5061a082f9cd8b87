// The narrow layout (below 1 024 px) as a host meets it: the drawer, the floating menu button
// beside page titles and table heads, and tables wider than the window. Screenshots of each page
// are attached to the test output.
import type { Locator, Page, TestInfo } from '@playwright/test';
import { adminPages, expect, openRoute, test, viewports } from './support/fixtures';

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const overlaps = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const boxOf = async (locator: Locator) => (await locator.boundingBox())!;
const menuButton = (page: Page) => page.getByRole('button', { name: '打开菜单' });
const drawerShown = async (page: Page) => (await boxOf(page.locator('aside').first())).x >= 0;

async function attachScreenshot(page: Page, testInfo: TestInfo, name: string) {
  const path = testInfo.outputPath(`${name}-narrow-${viewports.narrow.width}x${viewports.narrow.height}.png`);
  await page.screenshot({ path });
  await testInfo.attach(name, { path, contentType: 'image/png' });
}

test.describe('narrow layout', () => {
  test.use({ viewport: viewports.narrow });

  test('the drawer closes on a path change and stays closed when that path comes back', async ({
    consolePage: page,
  }) => {
    await menuButton(page).click();
    await page.getByRole('navigation').getByRole('link', { name: '系统设置' }).click();
    await expect(page.getByRole('heading', { name: '系统设置' })).toBeVisible();

    await menuButton(page).click();
    await expect.poll(() => drawerShown(page)).toBe(true);
    // A link inside the page (under the overlay, so clicked from script) changes the path.
    await page.getByRole('link', { name: '返回房间管理' }).evaluate((link) => (link as HTMLElement).click());
    await expect(page.getByText('共 45 间房间')).toBeVisible();
    await expect.poll(() => drawerShown(page)).toBe(false);

    // Back on the path where the drawer was opened: it stays closed.
    await openRoute(page, '/settings');
    await expect(page.getByRole('heading', { name: '系统设置' })).toBeVisible();
    await expect(menuButton(page)).toBeVisible();
    await expect(page.getByRole('button', { name: '关闭侧边栏遮罩' })).toHaveCount(0);
    await expect.poll(() => drawerShown(page)).toBe(false);
  });

  test('the floating menu button covers no page title', async ({ consolePage: page }, testInfo) => {
    for (const { path, title, ready } of adminPages) {
      await openRoute(page, path);
      await expect(page.getByText(ready)).toBeVisible();
      const heading = page.getByRole('heading', { name: title, level: 1 });
      const button = await boxOf(menuButton(page));
      expect(overlaps(await boxOf(heading), button), `${title} under the menu button`).toBe(false);
      await attachScreenshot(page, testInfo, path.slice(1));
    }
  });

  test('a stuck table head stays clear of the menu button, and a wide table scrolls sideways', async ({
    consolePage: page,
  }, testInfo) => {
    await openRoute(page, '/tablets');
    await expect(page.getByText('共 209 台平板')).toBeVisible();
    await expect(page.locator('tbody tr')).toHaveCount(20);
    const section = page.locator('section:has(table)');
    const row = await boxOf(page.locator('tbody tr').nth(3));
    await page.mouse.move(row.x + 200, row.y + 10);
    await page.mouse.wheel(0, 300);
    await expect.poll(() => section.evaluate((element) => element.scrollTop)).toBe(300);
    const head = await boxOf(page.locator('thead'));
    expect(Math.abs(head.y - (await boxOf(section)).y)).toBeLessThanOrEqual(1);
    expect(overlaps(head, await boxOf(menuButton(page)))).toBe(false);
    await attachScreenshot(page, testInfo, 'tablets-scrolled');

    // Scripts at 800 px: the long-text columns keep their minimum widths, so the table is wider
    // than the window and the section scrolls sideways to its last column.
    await openRoute(page, '/scripts');
    await expect(page.locator('tbody tr')).toHaveCount(6);
    const intro = await boxOf(page.locator('tbody tr').first().locator('td').nth(2));
    expect(intro.width).toBeGreaterThanOrEqual(288);
    const actions = page.getByRole('columnheader', { name: '操作' });
    expect((await boxOf(actions)).x + (await boxOf(actions)).width).toBeGreaterThan(viewports.narrow.width);
    const first = await boxOf(page.locator('tbody tr').first());
    await page.mouse.move(first.x + 200, first.y + 10);
    await page.mouse.wheel(1000, 0);
    await expect
      .poll(async () => {
        const box = await boxOf(actions);
        return box.x + box.width <= viewports.narrow.width;
      })
      .toBe(true);
    await attachScreenshot(page, testInfo, 'scripts-scrolled-sideways');
  });
});
