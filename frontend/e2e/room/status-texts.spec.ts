// What the room console says matches what is on the screen: the start waits for every seat and
// names the empty ones, the ready state is said once it is true, a room without a script promises
// no game, the summary names what a click does, and a completed game is told from a stopped one
// with no capture choice left.
import { expect, openRoute, test } from '../support/fixtures';
import { enterRoom, prepareGame } from './roomSupport';

const ROOM_ID = 4;
const ROOM = 'A04 深海厅';

test('the room console says what is true before, during and after the game', async ({ consolePage: page, devApi }) => {
  test.setTimeout(120_000);
  await openRoute(page, '/room-entry/9');
  await expect(page.getByText('请先在后台绑定剧本。')).toBeVisible();
  await expect(page.getByText('当前没有活跃场次。', { exact: true })).toBeVisible();
  await expect(page.getByText('角色未定')).toBeVisible();
  await expect(page.getByText('角色加载中')).toHaveCount(0);

  await openRoute(page, '/rooms');
  await enterRoom(page, ROOM);
  const id = await prepareGame(page, devApi, ROOM_ID);
  const { package: locked } = await devApi.service<{ package: { content: { seats: { name: string }[] } } }>(
    'GET',
    `/admin/game-sessions/${id}/runtime`,
  );
  const seatNames = locked.content.seats.map((seat) => seat.name);
  expect(seatNames.length).toBeGreaterThan(0);

  // Every tablet entered and holds the package, but nobody has taken a seat yet.
  await devApi.post(`/sessions/${id}/tablets/enter`);
  await devApi.post(`/sessions/${id}/tablets/prepare`);
  const start = page.getByRole('button', { name: /开始游戏/ });
  await expect(start).toHaveText(new RegExp(`资源 ${seatNames.length}/${seatNames.length}`));
  await expect(page.getByText(`待入座：${seatNames.join('、')}`)).toBeVisible();
  await expect(start).toBeDisabled();
  await expect(page.getByText('本机资源已就绪，等待玩家平板准备和入座。')).toBeVisible();
  await expect(page.getByText('正在准备本场资源，完成后点击开始游戏。')).toHaveCount(0);
  await expect(page.getByText('播放设备和本场固定录音已准备，现场收音未启用')).toHaveCount(1);

  await devApi.post(`/sessions/${id}/tablets/seat`);
  await expect(start).toBeEnabled();
  await expect(page.getByText(/待入座/)).toHaveCount(0);
  await expect(page.getByText('本场资源已就绪，可以开始游戏。')).toBeVisible();
  await start.click();
  await expect(page.getByText('游戏进行中').first()).toBeVisible();
  await expect(page.getByRole('alert')).toHaveCount(0);

  const summary = page.getByText('局势分析 展开');
  await summary.click();
  await expect(page.getByText('局势分析 收起')).toBeVisible();
  await page.getByText('局势分析 收起').click();
  await expect(summary).toBeVisible();

  await devApi.post(`/sessions/${id}/end`);
  await expect(page.getByText('本局已完成', { exact: true }).first()).toBeVisible();
  await expect(page.getByText('本局已结束')).toHaveCount(0);
  await expect(page.getByRole('button', { name: /收音/ })).toHaveCount(0);
});
