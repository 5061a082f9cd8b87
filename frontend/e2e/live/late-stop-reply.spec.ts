// The host ends a session and moves on to the next one before the answer to "结束并归档本局"
// arrives: the late answer belongs to a session the page has left and must not bring it back.
import { expect, test } from '../support/fixtures';
import { latestSessionId, startGameIn } from '../room/roomSupport';

const ROOM = { id: 5, name: 'A05 落雪厅' };

test('a stop answer that comes after "准备下一场" leaves the no-session panel in place', async ({
  consolePage: page,
  devApi,
}) => {
  test.setTimeout(90_000);
  const id = await startGameIn(page, devApi, ROOM);

  // The service stops the session at once but its answer takes 8 s.
  await devApi.post('/faults', {
    route: `/admin/game-sessions/${id}/control`,
    method: 'POST',
    kind: 'late-answer',
    delayMs: 8_000,
  });
  const stopAnswer = page.waitForResponse((r) => r.url().endsWith(`/game-sessions/${id}/control`), {
    timeout: 30_000,
  });
  await page.getByRole('button', { name: '结束并归档本局' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: '结束并归档' }).click();
  // A poll shows the session stopped while the stop answer is still out.
  const next = page.getByRole('button', { name: '准备下一场' });
  await expect(next).toBeVisible();
  await next.click();
  await expect(page.getByText('当前没有活跃场次，可以直接开始新游戏。')).toBeVisible();

  expect((await stopAnswer).status()).toBe(200);
  const prepare = page.getByRole('button', { name: '准备游戏' });
  await expect(prepare).toBeEnabled();
  await expect(page.getByText('当前没有活跃场次，可以直接开始新游戏。')).toBeVisible();
  await expect(page.getByRole('button', { name: '结束并归档本局' })).toHaveCount(0);
  await expect(page.getByRole('button', { name: '准备下一场' })).toHaveCount(0);
  await expect(page.getByRole('alert')).toHaveCount(0);

  // The page goes on as usual: the next prepare makes a new session.
  await prepare.click();
  await expect.poll(() => latestSessionId(devApi, ROOM.id)).toBeGreaterThan(id);
});
