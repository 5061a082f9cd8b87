// A long transcript in a real browser: it follows the newest line while the host is at the bottom,
// stays put once the host scrolls up and offers "回到最新" with the count of lines that arrived,
// and keeps only the rows in view in the document.
import { expect, test } from '../support/fixtures';
import { controlElsewhere, enterRoom, gameStartedElsewhere } from './roomSupport';

const ROOM_ID = 1;
const ROOM = 'A01 雾港厅';
const LINES = 120;

test('the transcript follows the newest line, stays put when scrolled up, and jumps back', async ({
  consolePage: page,
  devApi,
}) => {
  test.setTimeout(120_000);
  const id = await gameStartedElsewhere(devApi, ROOM_ID);
  const say = (text: string) => devApi.post(`/sessions/${id}/say`, { text });
  for (let i = 1; i <= LINES; i++) await say(`旁白第 ${i} 句`);

  await enterRoom(page, ROOM);
  const transcript = page.getByRole('region', { name: '对话字幕' });
  const line = (n: number) => transcript.getByText(`旁白第 ${n} 句`, { exact: true });
  // Entering a running session shows the newest line, and only rows near the view are drawn.
  await expect(line(LINES)).toBeInViewport();
  await expect(line(1)).toHaveCount(0);
  expect(await transcript.locator('.whitespace-pre-wrap').count()).toBeLessThan(60);

  // At the bottom, a new line scrolls into view by itself.
  await say(`旁白第 ${LINES + 1} 句`);
  await expect(line(LINES + 1)).toBeInViewport();
  const jump = transcript.getByRole('button', { name: /^回到最新/ });
  await expect(jump).toHaveCount(0);

  // Scrolled up, the view stays where it is and counts what arrives.
  await transcript.hover();
  await page.mouse.wheel(0, -1500);
  await expect(jump).toHaveText('回到最新');
  const shown = await transcript.locator('.whitespace-pre-wrap').first().textContent();
  for (let i = 2; i <= 4; i++) await say(`旁白第 ${LINES + i} 句`);
  await expect(jump).toHaveText('回到最新（3 条新内容）');
  await expect(line(LINES + 4)).not.toBeInViewport();
  expect(await transcript.locator('.whitespace-pre-wrap').first().textContent()).toBe(shown);

  // The control brings the view back to the newest line, and following goes on.
  await jump.click();
  await expect(line(LINES + 4)).toBeInViewport();
  await expect(jump).toHaveCount(0);
  await say(`旁白第 ${LINES + 5} 句`);
  await expect(line(LINES + 5)).toBeInViewport();

  // Scrolling back down by hand follows again too.
  await page.mouse.wheel(0, -800);
  await expect(jump).toBeVisible();
  await say(`旁白第 ${LINES + 6} 句`);
  await expect(jump).toHaveText('回到最新（1 条新内容）');
  // A person keeps turning the wheel until the list ends.
  await expect(async () => {
    await page.mouse.wheel(0, 2000);
    await expect(jump).toHaveCount(0, { timeout: 500 });
  }).toPass();
  await say(`旁白第 ${LINES + 7} 句`);
  await expect(line(LINES + 7)).toBeInViewport();

  await controlElsewhere(devApi, id, 'stop');
});
