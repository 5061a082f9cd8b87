// The list tables in a real browser at 1 440 and 2 560 px: the head sticks to the page's
// scrolling section, and the long-text columns keep within their widths.
import type { Page } from '@playwright/test';
import { expect, openRoute, test } from './support/fixtures';

const sizes = [
  { width: 1440, height: 960 },
  { width: 2560, height: 1000 },
];
const longText = (words: string) => words.repeat(30);

/** The page's scrolling section: the box around the routed page. */
const scroller = (page: Page) => page.locator('section:has(table)');

async function widthsOf(page: Page, column: number) {
  const boxes = await page
    .locator(`tbody tr td:nth-child(${column})`)
    .evaluateAll((cells) => cells.map((cell) => cell.getBoundingClientRect().width));
  expect(boxes.length).toBeGreaterThan(0);
  return { min: Math.min(...boxes), max: Math.max(...boxes) };
}

test.describe('list tables', () => {
  test.beforeEach(async ({ devApi }) => {
    // A full first page of scripts with long introductions and remarks.
    const { total } = await devApi.service<{ total: number }>('GET', '/admin/scripts?keyword=&page=1&pageSize=1');
    for (let i = total + 1; i <= 20; i++) {
      await devApi.service('POST', '/admin/scripts', {
        name: `长文剧本${i}`,
        intro: longText('一段很长的剧本介绍，'),
        remark: longText('内部备注，'),
      });
    }
  });

  for (const size of sizes) {
    test(`scripts table at ${size.width} px: the head sticks while the page scrolls 600 px`, async ({
      consolePage: page,
    }) => {
      await page.setViewportSize(size);
      await openRoute(page, '/scripts');
      await expect(page.locator('tbody tr')).toHaveCount(20);
      const head = page.locator('thead');
      const before = (await head.boundingBox())!;
      const section = (await scroller(page).boundingBox())!;
      expect(before.y).toBeGreaterThan(section.y + 100);

      const middleRow = (await page.locator('tbody tr').nth(5).boundingBox())!;
      await page.mouse.move(middleRow.x + 100, middleRow.y + 10);
      await page.mouse.wheel(0, 600);
      await expect.poll(() => scroller(page).evaluate((element) => element.scrollTop)).toBe(600);

      const after = (await head.boundingBox())!;
      expect(Math.abs(after.y - section.y)).toBeLessThanOrEqual(1);
      // Rows went under it, and it is drawn over them.
      expect((await page.locator('tbody tr').first().boundingBox())!.y).toBeLessThan(section.y);
      const covering = await page.getByRole('columnheader', { name: '剧本介绍' }).evaluate((cell) => {
        const box = cell.getBoundingClientRect();
        return cell.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
      });
      expect(covering).toBe(true);
    });

    test(`column widths at ${size.width} px stay within their limits`, async ({ consolePage: page }) => {
      await page.setViewportSize(size);
      await openRoute(page, '/scripts');
      await expect(page.locator('tbody tr')).toHaveCount(20);
      // 剧本介绍: 18rem to 36rem; 备注: 14rem to 28rem.
      const intro = await widthsOf(page, 3);
      expect(intro.max).toBeLessThanOrEqual(576.5);
      expect(intro.min).toBeGreaterThanOrEqual(288);
      const remark = await widthsOf(page, 4);
      expect(remark.max).toBeLessThanOrEqual(448.5);
      expect(remark.min).toBeGreaterThanOrEqual(224);
      // The table still spans the page's width (inside the frame's 1 px border), so the spare
      // width went to the other columns.
      const table = (await page.locator('table').boundingBox())!;
      const header = (await page.locator('header').first().boundingBox())!;
      expect(Math.abs(table.x + table.width - (header.x + header.width - 1))).toBeLessThanOrEqual(1);

      await page.getByRole('link', { name: '版本更新' }).click();
      await expect(page.getByText('当前可下载版本：2')).toBeVisible();
      // 更新内容: at most 28rem.
      const changeLog = await widthsOf(page, 3);
      expect(changeLog.max).toBeLessThanOrEqual(448.5);
    });
  }
});
