// Someone pauses and resumes the session from another console inside one poll interval of the
// voice link while a line plays. The line lost its playback lease; the link reads the session
// again, finds it running and carries on from the saved position, then plays the next line.
import { expect, test } from '../support/fixtures';
import {
  controlElsewhere,
  playStarts,
  queueOf,
  recordPlayback,
  recordStatusLines,
  soundLaunchOptions,
  startGameIn,
  statusLines,
} from '../room/roomSupport';

const ROOM = { id: 8, name: 'A08 月光厅' };

test.use({ launchOptions: soundLaunchOptions() });

test('a pause and a resume between two voice polls do not end the voice link', async ({
  consolePage: page,
  devApi,
}) => {
  test.setTimeout(120_000);
  await recordPlayback(page);
  await recordStatusLines(page);
  await page.reload();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  const id = await startGameIn(page, devApi, ROOM);

  // The opening line plays and the service holds a position for it.
  await expect.poll(async () => (await queueOf(devApi, id))[0]?.positionMs ?? 0).toBeGreaterThanOrEqual(700);
  expect((await queueOf(devApi, id))[0].status).toBe('playing');

  await controlElsewhere(devApi, id, 'pause');
  await controlElsewhere(devApi, id, 'resume');
  expect((await queueOf(devApi, id))[0].status).toBe('interrupted');

  // The interrupted line is offered again and starts from where it was, not from the top.
  await expect.poll(async () => (await playStarts(page)).length, { timeout: 15_000 }).toBe(2);
  expect((await playStarts(page))[1].at).toBeGreaterThan(0.5);
  await expect
    .poll(async () => (await queueOf(devApi, id)).map((item) => item.status), { timeout: 40_000 })
    .toEqual(['finished', 'finished']);
  expect((await playStarts(page)).length).toBe(3);
  expect((await statusLines(page)).filter((line) => line.startsWith('Error'))).toEqual([]);
  const panel = page.getByRole('region', { name: '语音面板' });
  await expect(panel.getByRole('status')).not.toHaveText(/Error/);
  await expect(page.getByText('音频已就绪')).toBeVisible();
});
