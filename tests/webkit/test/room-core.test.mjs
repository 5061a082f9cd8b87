// The room console's core flow in the desktop program's real web view: prepare a session, the
// host verifies its media and a document image shows from the prepared media, start, and the
// first line plays from its fixed recording. The microphone is WebKit's mock capture device.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { buttonWith, byText, fill, located, press, serviceClient, signIn, waitMs } from '../lib/page.mjs';
import { startLumaroSession } from '../lib/session.mjs';

const service = serviceClient();
let session;

before(async () => {
  session = await startLumaroSession({ service: true });
  await service.signIn();
});

after(async () => {
  await session?.stop();
});

test('prepare, show a document image from the prepared media and play the first fixed recording', async () => {
  const { driver } = session;
  // On failure, the page's text tells where the flow stopped.
  try {
    await coreFlow(driver);
  } catch (error) {
    const text = await driver.executeScript('return document.body.innerText;').catch(() => '');
    error.message = `${error.message}\npage text:\n${text}`;
    throw error;
  }
});

async function coreFlow(driver) {
  // A room of its own, bound to the four-seat script, so that earlier runs leave no session in it.
  const room = await service('POST', '/admin/rooms', { name: `WebKit 验证 ${Date.now()}`, scriptId: 3 });
  for (let seat = 1; seat <= 4; seat++) {
    await service('POST', '/admin/tablets', { remark: `${room.name}-${seat}`, roomId: room.id, isActive: true });
  }

  await signIn(driver, session.url('/'));

  // Record where audio comes from and when it starts playing.
  await driver.executeScript(`
    window.__reads = [];
    const fetchBefore = window.fetch;
    window.fetch = (input, init) => {
      window.__reads.push(String(input instanceof Request ? input.url : input));
      return fetchBefore(input, init);
    };
    window.__plays = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      this.addEventListener('playing', () => window.__plays.push(this.currentTime), { once: true });
      return play.call(this);
    };
    return window.__lumaroRouter.navigate({ to: '/room-entry/${room.id}' });
  `);
  await located(driver, By.xpath(`//h1[normalize-space(.)=${JSON.stringify(room.name)}]`));

  // With the microphone: WebKit's mock capture device answers.
  const noMicrophone = await located(driver, By.xpath('//label[contains(., "不使用麦克风")]/input'));
  await press(driver, noMicrophone);
  await press(driver, buttonWith('准备游戏'));
  await located(driver, byText('现场收音、播放设备和本场固定录音已准备'));

  const sessions = await service('GET', '/__dev/sessions');
  const id = sessions.filter((s) => s.roomId === room.id).at(-1).gameSessionId;
  await service('POST', `/__dev/sessions/${id}/table/ready`, {});
  const start = await located(driver, buttonWith('开始游戏'));
  await driver.wait(until.elementIsEnabled(start), waitMs);
  await press(driver, start);
  await located(driver, byText('游戏进行中'));

  // The opening line plays from its fixed recording, read from the prepared media.
  const record = await service('GET', `/__dev/sessions/${id}`);
  const opening = record.runtime.messages[0];
  assert.match(opening.audioAsset.assetId, /^[0-9a-f]{64}$/);
  await driver.wait(async () => (await driver.executeScript('return window.__plays.length')) > 0, waitMs);
  const reads = await driver.executeScript('return window.__reads');
  assert.ok(
    reads.some((url) => url.endsWith(`/desktop-media/${opening.audioAsset.assetId}`)),
    `the opening recording was not read from the prepared media: ${reads.join(', ')}`,
  );
  await driver.wait(async () => {
    const queue = (await service('GET', `/__dev/sessions/${id}`)).queue;
    return queue[0]?.status === 'finished';
  }, waitMs);

  // A document image, from the prepared media.
  await press(driver, buttonWith('本场资料与角色'));
  await press(driver, await located(driver, By.xpath('//summary[normalize-space(.)="老照片 · 公开资料"]')));
  const image = await located(driver, By.css('img[alt="老照片第1页"]'));
  assert.match(await image.getAttribute('src'), /\/desktop-media\/[0-9a-f]{64}$/);
  await driver.wait(
    async () => driver.executeScript('const img = arguments[0]; return img.complete && img.naturalWidth > 0;', image),
    waitMs,
  );
}
