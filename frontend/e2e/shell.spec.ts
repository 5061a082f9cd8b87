import type { Page } from '@playwright/test';
import { expect, openRoute, test, viewports } from './support/fixtures';

const navLink = (page: Page, name: string) => page.getByRole('navigation').getByRole('link', { name });
const currentPath = (page: Page) =>
  page.evaluate(
    () =>
      (window as unknown as { __lumaroRouter: { state: { location: { pathname: string } } } }).__lumaroRouter.state
        .location.pathname,
  );
const historyLength = (page: Page) =>
  page.evaluate(
    () => (window as unknown as { __lumaroRouter: { history: { length: number } } }).__lumaroRouter.history.length,
  );

test.describe('console shell, wide layout', () => {
  test('marks only the entry of the current path as active', async ({ consolePage: page }) => {
    await expect(navLink(page, '房间管理')).toHaveAttribute('aria-current', 'page');
    await navLink(page, '版本更新').click();
    await expect(page.getByRole('heading', { name: '应用更新' })).toBeVisible();
    await expect(navLink(page, '版本更新')).toHaveAttribute('aria-current', 'page');
    await expect(navLink(page, '房间管理')).not.toHaveAttribute('aria-current', 'page');

    await openRoute(page, '/');
    await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
    for (const name of ['房间管理', '版本更新', '系统设置']) {
      await expect(navLink(page, name)).not.toHaveAttribute('aria-current', 'page');
    }
  });

  test('collapses on request, and is always compact on the room page', async ({ consolePage: page }) => {
    const sidebar = page.locator('aside').first();
    await expect(sidebar).toHaveJSProperty('offsetWidth', 256);
    await page.getByRole('button', { name: '收起侧边栏' }).click();
    await expect(sidebar).toHaveJSProperty('offsetWidth', 80);
    await page.getByRole('button', { name: '展开侧边栏' }).click();
    await expect(sidebar).toHaveJSProperty('offsetWidth', 256);

    await openRoute(page, '/room-entry/7');
    await expect(sidebar).toHaveJSProperty('offsetWidth', 80);
    await expect(sidebar.getByText('L', { exact: true })).toBeVisible();
    const toggle = page.getByRole('button', { name: '展开侧边栏' });
    await expect(toggle).toBeDisabled();
    await expect(toggle).toHaveAttribute('title', '房间运行页固定收起');
    for (const name of ['房间管理', '版本更新', '系统设置']) {
      await expect(navLink(page, name)).not.toHaveAttribute('aria-current', 'page');
    }
    await navLink(page, '房间管理').click();
    await expect(sidebar).toHaveJSProperty('offsetWidth', 256);
  });

  test('replaces an unknown path by "/" without adding a history entry', async ({ consolePage: page }) => {
    const before = await historyLength(page);
    await openRoute(page, '/unknown');
    await expect.poll(() => currentPath(page)).toBe('/');
    await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
    expect(await historyLength(page)).toBe(before + 1);
  });
});

test.describe('console shell, narrow layout', () => {
  test.use({ viewport: viewports.narrow });

  test('opens the drawer from the menu button and closes it on navigation, overlay and close button', async ({
    consolePage: page,
  }) => {
    const sidebar = page.locator('aside').first();
    const drawerShown = async () => (await sidebar.boundingBox())!.x >= 0;
    await expect.poll(drawerShown).toBe(false);
    await expect(page.getByRole('button', { name: '收起侧边栏' })).toBeHidden();

    await page.getByRole('button', { name: '打开菜单' }).click();
    await expect.poll(drawerShown).toBe(true);
    await expect(page.getByRole('button', { name: '打开菜单' })).toHaveCount(0);
    await navLink(page, '系统设置').click();
    await expect(page.getByRole('heading', { name: '系统设置' })).toBeVisible();
    await expect.poll(drawerShown).toBe(false);

    await page.getByRole('button', { name: '打开菜单' }).click();
    await page.getByRole('button', { name: '关闭侧边栏遮罩' }).click({ position: { x: 780, y: 450 } });
    await expect.poll(drawerShown).toBe(false);

    await page.getByRole('button', { name: '打开菜单' }).click();
    await page.getByRole('button', { name: '关闭菜单' }).click();
    await expect.poll(drawerShown).toBe(false);

    // Any change of path closes the drawer, also one started by a link inside the page (which the
    // overlay covers, so it is clicked from script).
    await page.getByRole('button', { name: '打开菜单' }).click();
    await expect.poll(drawerShown).toBe(true);
    await page.getByRole('link', { name: '返回房间管理' }).evaluate((link) => (link as HTMLElement).click());
    await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
    await expect.poll(drawerShown).toBe(false);
  });
});
