// A host prepares a session in A03 青石厅, waits for the table, starts, and runs the AI host's
// lines: fixed recording and synthesised speech, pause and resume, replay and stop of a line,
// then ends the session and gets ready for the next one.
import { expect, saveScreenshots, test } from '../support/fixtures';
import {
  enterRoom,
  latestSessionId,
  playStarts,
  queueOf,
  recordPlayback,
  sessionRecord,
  soundLaunchOptions,
} from './roomSupport';

const ROOM_ID = 3;
const ROOM = 'A03 青石厅';
const TABLETS = [12, 13, 14, 15];
const OPENING = '欢迎回到青石巷。';
const INTRO = '请各位老邻居先说说自己这些年的生活。';

test.use({ launchOptions: soundLaunchOptions() });

test('prepare, start and run the AI host lines of a session', async ({ consolePage: page, devApi }, testInfo) => {
  test.setTimeout(150_000);
  await recordPlayback(page);
  await page.reload();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();

  await enterRoom(page, ROOM);
  await expect(page.getByText('角色 4人')).toBeVisible();
  await page.getByRole('button', { name: '准备游戏' }).click();

  // The session is preparing: the start button counts the tablets holding the package.
  const start = page.getByRole('button', { name: /开始游戏/ });
  await expect(start).toContainText('资源 0/4');
  await expect(start).toBeDisabled();
  await expect(page.getByText('音频已就绪')).toBeVisible({ timeout: 30_000 });
  await expect(page.getByRole('status')).toHaveText('播放设备和本场固定录音已准备，现场收音未启用');
  const id = await latestSessionId(devApi, ROOM_ID);

  // Tablets enter and pick seats; three of four hold the package.
  await devApi.post(`/sessions/${id}/tablets/enter`, { tabletIds: TABLETS });
  await devApi.post(`/sessions/${id}/tablets/seat`, {});
  await devApi.post(`/sessions/${id}/tablets/prepare`, { tabletIds: TABLETS.slice(0, 3) });
  await expect(start).toContainText('资源 3/4');
  await expect(start).toBeDisabled();
  await devApi.post(`/sessions/${id}/tablets/prepare`, { tabletIds: TABLETS.slice(3) });
  await expect(start).toContainText('资源 4/4');
  await expect(start).toBeEnabled();

  const mediaReads: string[] = [];
  const speechReads: string[] = [];
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (path.startsWith('/desktop-media/')) mediaReads.push(path);
    if (path.endsWith(`/game-sessions/${id}/voice/audio`)) speechReads.push(request.postData() ?? '');
  });
  await start.click();
  await expect(page.getByText('游戏进行中').first()).toBeVisible();

  // The opening line plays from its fixed recording in the prepared media, the next one from
  // the service's speech.
  await expect.poll(async () => (await queueOf(devApi, id)).map((q) => q.text)).toEqual([OPENING, INTRO]);
  const runtime = (await sessionRecord(devApi, id)).runtime;
  const openingAsset = runtime.messages.find((m) => m.text === OPENING)?.audioAsset?.assetId;
  expect(openingAsset).toMatch(/^[0-9a-f]{64}$/);
  await expect.poll(async () => (await playStarts(page)).length).toBe(1);
  expect(mediaReads).toContain(`/desktop-media/${openingAsset}`);
  expect(speechReads).toEqual([]);
  const voiceRecord = page.getByText('播报记录');
  await voiceRecord.click();
  await expect(page.getByText(`正在播报 · ${OPENING}`)).toBeVisible();
  await expect(page.getByText(`等待播报 · ${INTRO}`)).toBeVisible();

  // Pause mid-line: the position is saved, and the line resumes from there.
  await expect.poll(async () => (await queueOf(devApi, id))[0].positionMs).toBeGreaterThanOrEqual(1000);
  await page.getByRole('button', { name: '暂停游戏' }).click();
  await expect(page.getByRole('status')).toHaveText('场次已暂停，播放位置已保留');
  await expect(page.getByText('人工暂停')).toBeVisible();
  await expect(page.getByText(`播放中断 · ${OPENING}`)).toBeVisible();
  const saved = (await queueOf(devApi, id))[0].positionMs;
  expect(saved).toBeGreaterThanOrEqual(1000);
  await page.getByRole('button', { name: '立即恢复' }).click();
  await expect.poll(async () => (await playStarts(page)).length).toBe(2);
  const resumedAt = (await playStarts(page))[1].at;
  expect(resumedAt).toBeGreaterThanOrEqual(saved / 1000 - 0.05);
  await expect(page.getByText(`播报完成 · ${OPENING}`)).toBeVisible({ timeout: 15_000 });
  expect((await queueOf(devApi, id))[0].positionMs).toBeGreaterThanOrEqual(3000);

  // The synthesised line follows; "停止播报" cancels it.
  await expect(page.getByText(`正在播报 · ${INTRO}`)).toBeVisible({ timeout: 15_000 });
  const introId = (await queueOf(devApi, id))[1].audioId;
  await expect.poll(() => speechReads.map((body) => JSON.parse(body).audioId)).toEqual([introId]);
  await saveScreenshots(page, testInfo, 'room-live');
  await page.getByRole('button', { name: '停止播报' }).click();
  await expect(page.getByText(`已停止 · ${INTRO}`)).toBeVisible();
  await expect.poll(async () => (await queueOf(devApi, id))[1].status).toBe('cancelled');

  // "重新播报" plays the finished opening line again from the start.
  const replays = (await playStarts(page)).length;
  await page
    .getByRole('listitem')
    .filter({ hasText: `播报完成 · ${OPENING}` })
    .getByRole('button', { name: '重新播报' })
    .click();
  await expect.poll(async () => (await playStarts(page)).length).toBeGreaterThan(replays);
  expect((await playStarts(page)).at(-1)?.at).toBeLessThan(0.5);
  await expect(page.getByText(`播报完成 · ${OPENING}`)).toBeVisible({ timeout: 15_000 });

  // Documents show their images from the prepared media.
  await page.getByRole('button', { name: '本场资料与角色' }).click();
  const drawer = page.getByRole('dialog', { name: '本场资料与角色' });
  await expect(drawer.getByText('已入场 4/4 · 已选角 4')).toBeVisible();
  await drawer.getByText('老照片 · 公开资料').click();
  const image = drawer.getByRole('img', { name: '老照片第1页' });
  await expect(image).toHaveAttribute('src', /^\/desktop-media\/[0-9a-f]{64}$/);
  await expect
    .poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth))
    .toBeGreaterThan(0);
  await drawer.getByRole('button', { name: '关闭' }).click();

  // Stop and archive; the voice link ends and the next session can be prepared.
  await page.getByRole('button', { name: '结束并归档本局' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: '结束并归档' }).click();
  await expect(page.getByText('本局已结束').first()).toBeVisible();
  await expect(page.getByRole('status')).toHaveText('本场已结束，采集和播放已停止');
  await expect.poll(async () => (await sessionRecord(devApi, id)).microphone.dmOwner).toBe('');
  await page.getByRole('button', { name: '准备下一场' }).click();
  await expect(page.getByText('当前没有活跃场次，可以直接开始新游戏。')).toBeVisible();
  await expect(page.getByRole('button', { name: '准备游戏' })).toBeEnabled();
});
