// The settings' switch for the high-contrast look: it changes the look at once, is kept across a
// reload, and turned off gives back the default dark look exactly.
import type { Page } from '@playwright/test';
import { seriousViolations } from '../support/axe';
import { expect, openRoute, test } from '../support/fixtures';

/** Computed colours of the page's subtitle and of a table's head cell, as drawn now. */
async function drawnColours(page: Page) {
  await openRoute(page, '/scripts');
  await expect(page.getByText('共 6 个剧本')).toBeVisible();
  return page.evaluate(() => {
    const colour = (selector: string, property: 'color') =>
      getComputedStyle(document.querySelector(selector)!)[property];
    return {
      subtitle: colour('.admin-page-subtitle', 'color'),
      headCell: colour('th', 'color'),
    };
  });
}

test('the high-contrast switch on the settings page', async ({ consolePage: page }) => {
  const designLook = await drawnColours(page);
  await expect(page.locator('html')).not.toHaveAttribute('data-contrast', /.*/);

  await openRoute(page, '/settings');
  const toggle = page.getByRole('switch', { name: '高对比度显示' });
  await expect(toggle).toHaveAttribute('aria-checked', 'false');
  await toggle.click();
  await expect(toggle).toHaveAttribute('aria-checked', 'true');
  await expect(page.locator('html')).toHaveAttribute('data-contrast', 'more');
  expect(await seriousViolations(page), 'settings').toEqual([]);
  const highContrast = await drawnColours(page);
  expect(highContrast.subtitle).not.toBe(designLook.subtitle);
  expect(highContrast.headCell).not.toBe(designLook.headCell);
  expect(await seriousViolations(page), 'scripts').toEqual([]);

  // Kept across a reload, before the sign-in check has even answered.
  await page.reload();
  await expect(page.locator('html')).toHaveAttribute('data-contrast', 'more');
  expect(await page.evaluate(() => localStorage.getItem('lumaro_console_contrast'))).toBe('more');
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  expect(await seriousViolations(page), 'rooms after a reload').toEqual([]);

  await openRoute(page, '/settings');
  await page.getByRole('switch', { name: '高对比度显示' }).click();
  await expect(page.locator('html')).not.toHaveAttribute('data-contrast', /.*/);
  expect(await page.evaluate(() => localStorage.getItem('lumaro_console_contrast'))).toBeNull();
  expect(await drawnColours(page)).toEqual(designLook);

  // The system's preference, changed while the page is open, is followed at once.
  await page.emulateMedia({ contrast: 'more' });
  await expect(page.locator('html')).toHaveAttribute('data-contrast', 'more');
  await page.emulateMedia({ contrast: 'no-preference' });
  await expect(page.locator('html')).not.toHaveAttribute('data-contrast', /.*/);
});
