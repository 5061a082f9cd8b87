// The show controls of a running game at the two window sizes a booth uses (the minimum
// 1024×720 and 1280×800), in the stacked and in the two-column layout: every control stays in
// view and reachable wherever the page or the side column is scrolled, no text of the live layout
// breaks inside a word, and every show control is at least 44×44 px.
import type { Locator, Page } from '@playwright/test';
import { expect, test } from '../support/fixtures';
import { controlElsewhere, enterRoom, gameStartedElsewhere, soundLaunchOptions } from '../room/roomSupport';

test.use({ launchOptions: soundLaunchOptions() });

/** The show controls as a host finds them. */
function showControls(page: Page): Record<string, Locator> {
  const band = page.getByRole('region', { name: '演出控制' });
  return {
    pause: band.getByRole('button', { name: '暂停游戏' }),
    stopLine: band.getByRole('button', { name: '停止播报' }),
    mute: band.getByRole('button', { name: '静音' }),
    volume: band.getByRole('slider', { name: '播报音量' }),
    capture: band.getByRole('button', { name: '开启收音' }),
    end: band.getByRole('button', { name: '结束并归档本局' }),
  };
}

/** The control lies wholly inside the window and is what a click at its middle reaches. */
async function reachable(page: Page, control: Locator): Promise<string> {
  const box = await control.boundingBox();
  if (!box) return 'not drawn';
  const size = page.viewportSize()!;
  if (box.x < 0 || box.y < 0 || box.x + box.width > size.width || box.y + box.height > size.height) {
    return `outside the window at ${Math.round(box.x)},${Math.round(box.y)}`;
  }
  const hit = await control.evaluate((element) => {
    const r = element.getBoundingClientRect();
    const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return top !== null && (element === top || element.contains(top));
  });
  return hit ? 'reachable' : 'covered';
}

async function allReachable(page: Page): Promise<Record<string, string>> {
  const result: Record<string, string> = {};
  for (const [name, control] of Object.entries(showControls(page))) result[name] = await reachable(page, control);
  return result;
}

/** Every scroller of the live layout (the page, the side column) scrolled to its end. */
async function scrollEverythingDown(page: Page) {
  await page.evaluate(() => {
    for (const element of document.querySelectorAll<HTMLElement>('section, aside, div')) {
      if (element.scrollHeight > element.clientHeight + 1) element.scrollTop = element.scrollHeight;
    }
  });
}

/**
 * Texts of the live layout's frame that break badly: words (as the browser's Chinese word
 * segmenter cuts them) whose letters lie on more than one line, anywhere in the header, the show
 * controls and the side column's buttons; and labels (status tiles, buttons) that take more than
 * one line at all, such as "已/暂停计时".
 */
function badBreaks(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const lines = (range: Range) =>
      new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
    const textsOf = function* (root: Element) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.textContent?.trim()) yield node;
    };
    const segmenter = new Intl.Segmenter('zh-CN', { granularity: 'word' });
    const bad: string[] = [];
    for (const root of document.querySelectorAll('header, [aria-label="演出控制"], aside button, aside summary')) {
      for (const node of textsOf(root)) {
        for (const { segment, index, isWordLike } of segmenter.segment(node.textContent ?? '')) {
          if (!isWordLike || segment.length < 2) continue;
          const range = document.createRange();
          range.setStart(node, index);
          range.setEnd(node, index + segment.length);
          if (lines(range) > 1) bad.push(`word ${segment}`);
        }
      }
    }
    for (const label of document.querySelectorAll('[aria-label="场次状态"] > *, [aria-label="演出控制"] button')) {
      for (const node of textsOf(label)) {
        const range = document.createRange();
        range.selectNodeContents(node);
        if (lines(range) > 1) bad.push(`label ${node.textContent}`);
      }
    }
    return bad;
  });
}

for (const { size, roomId, room } of [
  { size: { width: 1024, height: 720 }, roomId: 2, room: 'A02 星河厅' },
  { size: { width: 1280, height: 800 }, roomId: 4, room: 'A04 深海厅' },
]) {
  test(`every show control stays in view and whole at ${size.width}×${size.height}`, async ({
    consolePage: page,
    devApi,
  }, testInfo) => {
    test.setTimeout(120_000);
    await page.setViewportSize(size);
    const id = await gameStartedElsewhere(devApi, roomId);
    for (let i = 1; i <= 30; i++) await devApi.post(`/sessions/${id}/say`, { text: `旁白第 ${i} 句` });
    await enterRoom(page, room);
    await expect(page.getByText('游戏进行中').first()).toBeVisible();
    await page.getByRole('button', { name: '恢复播报' }).click();
    await expect(page.locator('header').getByText('已就绪')).toBeVisible({ timeout: 30_000 });
    await controlElsewhere(devApi, id, 'pause');
    await expect(page.getByText('人工暂停')).toBeVisible();
    await page.screenshot({ path: testInfo.outputPath(`live-paused-${size.width}x${size.height}.png`) });
    await controlElsewhere(devApi, id, 'resume');
    await expect(showControls(page).pause).toBeVisible();

    const everything = Object.fromEntries(Object.keys(showControls(page)).map((name) => [name, 'reachable']));
    expect(await allReachable(page)).toEqual(everything);
    await scrollEverythingDown(page);
    expect(await allReachable(page)).toEqual(everything);
    await page.screenshot({ path: testInfo.outputPath(`live-scrolled-${size.width}x${size.height}.png`) });

    for (const [name, control] of Object.entries(showControls(page))) {
      if (name === 'volume') continue;
      const box = (await control.boundingBox())!;
      expect(Math.min(box.width, box.height), `${name} is ${box.width}×${box.height}`).toBeGreaterThanOrEqual(44);
    }
    expect(await badBreaks(page)).toEqual([]);
    await controlElsewhere(devApi, id, 'stop');
  });
}
