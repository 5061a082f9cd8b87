// The host's volume and microphone controls in the desktop program's real web view: the master
// volume and mute reach the audio element that plays the line, and live capture turned on in the
// live layout (WebKit's mock capture device) drives the input level meter.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { buttonWith, byText, enterFreshRoom, fill, located, press, prepareGame, roomConsoleRun } from '../lib/page.mjs';
import { beforeEachPlay, startGame, waitMs, withPageText } from '../lib/page.mjs';

const run = roomConsoleRun();
const { service } = run;

test('volume and mute reach the playing line; the microphone turned on live drives the level meter', async () => {
  const { driver } = run.session;
  await withPageText(driver, () => flow(driver));
});

async function flow(driver) {
  // Every element that starts playing, to read its volume and mute.
  const room = await enterFreshRoom(
    run,
    'WebKit 控制台',
    `window.__played = [];
    ${beforeEachPlay('function () { if (!window.__played.includes(this)) window.__played.push(this); }')}`,
  );

  // Without the microphone at first: it is turned on in the live layout.
  const id = await prepareGame(run, room.id, { microphone: false });
  await startGame(run, id);

  // A long line (a tone of about 12 s from the stand-in), so that the changes meet it playing.
  // The web view keeps an element's volume in single precision: it is read in hundredths.
  const long = '请各位玩家回到自己的座位，我们马上开始下一段故事，先听我把昨夜发生的事情讲完，再各自行动。';
  await service('POST', `/__dev/sessions/${id}/say`, { text: long });
  await driver.wait(async () => {
    const queue = (await service('GET', `/__dev/sessions/${id}`)).queue;
    return queue.some((item) => item.text === long && item.status === 'playing');
  }, waitMs * 2);
  const playing = `
    const element = window.__played.filter((e) => !e.paused && !e.ended).at(-1);
    return element ? { volume: Math.round(element.volume * 100) / 100, muted: element.muted } : null;`;
  await driver.wait(async () => (await driver.executeScript(playing)) !== null, waitMs);

  const volume = await located(driver, By.css('input[aria-label="播报音量"]'));
  await fill(driver, volume, '30');
  await located(driver, byText('30%'));
  assert.deepEqual(await driver.executeScript(playing), { volume: 0.3, muted: false });
  await press(driver, By.css('button[aria-label="静音"]'));
  await located(driver, byText('已静音'));
  assert.deepEqual(await driver.executeScript(playing), { volume: 0.3, muted: true });
  assert.equal(
    await driver.executeScript('return localStorage.getItem("lumaro_console_volume")'),
    '{"level":0.3,"muted":true}',
  );
  await press(driver, By.css('button[aria-label="取消静音"]'));
  assert.deepEqual(await driver.executeScript(playing), { volume: 0.3, muted: false });

  // The queued lines played, so nothing keeps the floor closed: the microphone is turned on.
  await driver.wait(async () => {
    const queue = (await service('GET', `/__dev/sessions/${id}`)).queue;
    return queue.length > 0 && queue.every((item) => item.status === 'finished');
  }, waitMs * 2);
  await press(driver, buttonWith('开启收音'));
  await located(driver, byText('收音中'));
  const meter = await located(driver, By.css('[role="meter"][aria-label="输入电平"]'));
  // The mock device's sound moves the meter off its floor.
  const levels = [];
  await driver.wait(async () => {
    levels.push(Number(await meter.getAttribute('data-rms-db')));
    return levels.some((db) => db > -50);
  }, waitMs);
  assert.ok(
    levels.some((db) => db > -50),
    `the meter never moved: ${levels.join(', ')}`,
  );

  await press(driver, buttonWith('关闭收音'));
  await located(driver, byText('未收音'));
  assert.equal((await driver.findElements(By.css('[role="meter"]'))).length, 0);
}
