// A running game in the desktop program's own window at the booth's smallest size (1024×720),
// worked from the keyboard alone: the show controls lie inside the window, uncovered, with the
// page and the side column scrolled down too, and the keys typed on the window (xdotool, as
// WebKit's automation cannot type on GTK 4) pause and resume the game, mute the speakers, open the
// event log and the shortcut help, and end the game only after the question is answered.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { byText, enterFreshRoom, gone, located, prepareGame, roomConsoleRun, startGame } from '../lib/page.mjs';
import { waitUntil, withPageText } from '../lib/page.mjs';
import { key, run as exec, windowId } from '../lib/window.mjs';

const run = roomConsoleRun();
const { service } = run;

// Each show control as the host finds it in the band.
const CONTROLS = ['暂停游戏', '停止播报', '静音', '开启收音', '结束并归档本局'];

// For each control: 'reachable' when it lies wholly in the window and a click at its middle
// reaches it, else what is wrong.
const REACHABLE = `
  const band = document.querySelector('section[aria-label="演出控制"]');
  const result = {};
  for (const name of arguments[0]) {
    const control = band && [...band.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === name || b.textContent.trim() === name);
    if (!control) { result[name] = 'missing'; continue; }
    const r = control.getBoundingClientRect();
    if (r.width === 0 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) {
      result[name] = 'outside ' + Math.round(r.left) + ',' + Math.round(r.top) + ' ' + Math.round(r.width) + 'x' + Math.round(r.height);
      continue;
    }
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    result[name] = top && (top === control || control.contains(top)) ? 'reachable' : 'covered';
  }
  return result;`;

const SCROLL_DOWN = `
  for (const element of document.querySelectorAll('section, aside, div')) {
    if (element.scrollHeight > element.clientHeight + 1) element.scrollTop = element.scrollHeight;
  }`;

const allReachable = Object.fromEntries(CONTROLS.map((name) => [name, 'reachable']));

test('at 1024×720 the show controls stay in reach and the keys run the game', async () => {
  const { driver } = run.session;
  await withPageText(driver, () => flow(driver));
});

async function flow(driver) {
  const window = await waitUntil(driver, 'the window', windowId);
  await exec('xdotool', ['windowsize', '--sync', window, '1024', '720']).catch(() =>
    exec('xdotool', ['windowsize', window, '1024', '720']),
  );
  await waitUntil(driver, 'the page at 1024×720', async () =>
    driver.executeScript('return innerWidth === 1024 && innerHeight === 720'),
  );

  const room = await enterFreshRoom(run, 'WebKit 键盘');
  const id = await prepareGame(run, room.id, { microphone: false });
  for (let i = 1; i <= 30; i++) await service('POST', `/__dev/sessions/${id}/say`, { text: `旁白第 ${i} 句` });
  await startGame(run, id);
  await located(driver, byText('旁白第 30 句'));

  assert.deepEqual(await driver.executeScript(REACHABLE, CONTROLS), allReachable);
  await driver.executeScript(SCROLL_DOWN);
  assert.deepEqual(await driver.executeScript(REACHABLE, CONTROLS), allReachable, 'scrolled down');

  // Keys reach the page only while nothing that takes text has the focus.
  await driver.executeScript('document.activeElement?.blur();');
  const status = async () => (await service('GET', '/__dev/sessions')).find((s) => s.gameSessionId === id)?.status;
  await key(window, 'p');
  await located(driver, byText('人工暂停'));
  await waitUntil(driver, 'the game paused on the service', async () => (await status()) === 'paused');
  await key(window, 'p');
  await waitUntil(driver, 'the game running again', async () => (await status()) === 'running');
  await gone(driver, byText('人工暂停'), 'the pause banner gone');

  await key(window, 'm');
  await located(driver, By.css('button[aria-label="取消静音"][aria-pressed="true"]'));
  await key(window, 'm');
  await located(driver, By.css('button[aria-label="静音"][aria-pressed="false"]'));

  await key(window, 'e');
  await located(driver, By.css('[role="dialog"][aria-label="事件日志"]'));
  await located(driver, byText('主持操作：暂停游戏'));
  // While the log is open the room's keys are the dialog's: P pauses nothing.
  await key(window, 'p');
  await key(window, 'Escape');
  await gone(driver, By.css('[role="dialog"][aria-label="事件日志"]'), 'the event log closed');
  assert.equal(await status(), 'running');

  await key(window, 'question');
  await located(driver, By.css('[role="dialog"][aria-label="快捷键"]'));
  await key(window, 'Escape');
  await gone(driver, By.css('[role="dialog"][aria-label="快捷键"]'), 'the help closed');

  // Ending from the keyboard: Tab to the band's button, Return asks, and the question's own
  // focus starts on keeping the game.
  await driver.executeScript(
    `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '结束并归档本局').focus();`,
  );
  await key(window, 'Return');
  await located(driver, By.xpath('//*[@role="alertdialog"][.//button[normalize-space(.)="继续游戏"]]'));
  await key(window, 'Return');
  await gone(driver, By.css('[role="alertdialog"]'), 'the question gone');
  assert.equal(await status(), 'running', 'the first choice keeps the game');
  await located(driver, byText('游戏进行中'), 'the page still live');
}
