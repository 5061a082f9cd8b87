// The host's volume and microphone controls in the desktop program's real web view: the master
// volume and mute reach the audio element that plays the line, and live capture turned on in the
// live layout (WebKit's mock capture device) drives the input level meter.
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

test('volume and mute reach the playing line; the microphone turned on live drives the level meter', async () => {
  const { driver } = session;
  try {
    await flow(driver);
  } catch (error) {
    const text = await driver.executeScript('return document.body.innerText;').catch(() => '');
    error.message = `${error.message}\npage text:\n${text}`;
    throw error;
  }
});

async function flow(driver) {
  const room = await service('POST', '/admin/rooms', { name: `WebKit 控制台 ${Date.now()}`, scriptId: 3 });
  for (let seat = 1; seat <= 4; seat++) {
    await service('POST', '/admin/tablets', { remark: `${room.name}-${seat}`, roomId: room.id, isActive: true });
  }

  await signIn(driver, session.url('/'));

  // Every element that starts playing, to read its volume and mute.
  await driver.executeScript(`
    window.__played = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      if (!window.__played.includes(this)) window.__played.push(this);
      return play.call(this);
    };
    return window.__lumaroRouter.navigate({ to: '/room-entry/${room.id}' });
  `);
  await located(driver, By.xpath(`//h1[normalize-space(.)=${JSON.stringify(room.name)}]`));

  // Without the microphone at first: it is turned on in the live layout.
  await press(driver, buttonWith('准备游戏'));
  await located(driver, byText('播放设备和本场固定录音已准备，现场收音未启用'));
  const sessions = await service('GET', '/__dev/sessions');
  const id = sessions.filter((s) => s.roomId === room.id).at(-1).gameSessionId;
  await service('POST', `/__dev/sessions/${id}/table/ready`, {});
  const start = await located(driver, buttonWith('开始游戏'));
  await driver.wait(until.elementIsEnabled(start), waitMs);

  await press(driver, start);
  await located(driver, byText('游戏进行中'));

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
