// Closing the desktop program's window while it broadcasts a running game: the window asks the
// page first, the page asks the host in its own dialog, and the window stays open when the host
// stays; it closes when the host agrees.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { afterEach, beforeEach, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { byText, enterFreshRoom, located, prepareGame, serviceClient, startGame, waitMs } from '../lib/page.mjs';
import { withPageText } from '../lib/page.mjs';
import { lumaroBinary, startLumaroSession } from '../lib/session.mjs';

// The program and the stand-in, started for each test. A test closes the program's window, which
// ends the program under the driver: ending the session then may find nothing left to end.
const run = { service: serviceClient(), session: null };
let closed = false;
beforeEach(async () => {
  closed = false;
  run.session = await startLumaroSession({ service: true });
  await run.service.signIn();
});
afterEach(async () => {
  await run.session?.stop().catch((error) => {
    if (!closed) throw error;
  });
});

/** A running game of a room of its own, broadcast by the program. Answers the session's id. */
async function broadcastingGame(label) {
  const room = await enterFreshRoom(run, label);
  const id = await prepareGame(run, room.id, { microphone: false });
  await startGame(run, id);
  return id;
}

async function stopElsewhere(id) {
  await run.service('POST', `/admin/game-sessions/${id}/control`, {
    operation: 'stop',
    expectedRevision: (await run.service('GET', `/admin/game-sessions/${id}/runtime`)).session.revision,
    idempotencyKey: crypto.randomUUID(),
  });
}
const closeWindow = path.join(path.dirname(lumaroBinary()), '../../tests/shell/gtk/close_window');
const question = By.css('[role="alertdialog"]');
// The desktop window's own title.
const windowTitle = 'Lumaro AI 主持端';

/** The program's visible windows, by their X ids. */
function windows() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${windowTitle}$`], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
  } catch {
    return []; // xdotool answers 1 when it finds none
  }
}

/** Asks the window to close the way the window manager's close button does. */
function pressCloseButton() {
  const [id] = windows();
  assert.ok(id, 'the program has no window');
  execFileSync(closeWindow, [id]);
}

async function windowGone(limitMs) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    if (windows().length === 0) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
}

async function answer(driver, label) {
  const dialog = await located(driver, question);
  const [button] = await dialog.findElements(By.xpath(`.//button[normalize-space(.)=${JSON.stringify(label)}]`));
  assert.ok(button, `the question has no button ${label}`);
  // Clicked after the script returns: the answer may close the window under the driver.
  await driver.executeScript('const button = arguments[0]; setTimeout(() => button.click(), 0);', button);
}

test('the window asks before it closes a broadcast, stays for the host, and closes on the answer', async () => {
  const { driver } = run.session;
  await withPageText(driver, async () => {
    const id = await broadcastingGame('WebKit 关闭窗口');

    pressCloseButton();
    await answer(driver, '留在房间');
    await driver.wait(async () => (await driver.findElements(question)).length === 0, waitMs);
    assert.equal(windows().length, 1);
    await located(driver, byText('已就绪'));
    const owner = (await run.service('GET', `/__dev/sessions/${id}`)).microphone.dmOwner;
    assert.notEqual(owner, '', 'the console gave up its voice link');

    pressCloseButton();
    await answer(driver, '离开并停止播报');
    closed = await windowGone(waitMs);
    assert.ok(closed, 'the window stayed open after the host agreed');
    await stopElsewhere(id);
  });
});
