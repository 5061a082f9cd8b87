// The room console's core flow in the desktop program's real web view: prepare a session, the
// host verifies its media and a document image shows from the prepared media, start, and the
// first line plays from its fixed recording. The microphone is WebKit's mock capture device.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { buttonWith, enterFreshRoom, located, prepareGame, press, roomConsoleRun, startGame } from '../lib/page.mjs';
import { beforeEachFetch, beforeEachPlay, waitMs, withPageText } from '../lib/page.mjs';

const run = roomConsoleRun();
const { service } = run;

test('prepare, show a document image from the prepared media and play the first fixed recording', async () => {
  const { driver } = run.session;
  await withPageText(driver, () => coreFlow(driver));
});

async function coreFlow(driver) {
  // Record where audio comes from and when it starts playing.
  const room = await enterFreshRoom(
    run,
    'WebKit 验证',
    `window.__reads = [];
    ${beforeEachFetch('(url) => window.__reads.push(url)')}
    window.__plays = [];
    ${beforeEachPlay(`function () {
      this.addEventListener('playing', () => window.__plays.push(this.currentTime), { once: true });
    }`)}`,
  );

  // With the microphone: WebKit's mock capture device answers.
  const id = await prepareGame(run, room.id, { microphone: true });
  await startGame(run, id);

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
