// Sign-in and the rooms list in the desktop program's real web view, against the stand-in
// service reset to its seed.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { button, byText, fill, located, press, waitUntil } from '../lib/page.mjs';
import { serviceUrl, startLumaroSession } from '../lib/session.mjs';

const adminPhone = '13800000000';
const adminPassword = 'lumaro-dev';

let session;

before(async () => {
  session = await startLumaroSession({ service: true });
  const reset = await fetch(`${serviceUrl}/__dev/reset`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: '{}',
  });
  assert.equal(reset.status, 200);
});

after(async () => {
  await session?.stop();
});

const phoneField = By.css('input[placeholder="默认管理员手机号"]');
const passwordField = By.css('input[placeholder="默认管理员密码"]');

// The login form's message once it reads `text`.
function alertReads(driver, text) {
  return waitUntil(driver, `the message "${text}"`, async () => {
    const [alert] = await driver.findElements(By.css('[role="alert"]'));
    return alert && (await alert.getText()) === text;
  });
}

// The names on the room cards once no load is running: the rows the next step uses.
function roomCards(driver, what, expected) {
  return waitUntil(driver, what, async () => {
    const names = await driver.executeScript(`
      const grid = document.querySelector('[aria-busy]');
      if (!grid || grid.getAttribute('aria-busy') !== 'false') return null;
      return [...grid.querySelectorAll('article h2')].map((heading) => heading.textContent.trim());`);
    return names && expected(names) ? names : false;
  });
}

test('sign-in: empty fields, a refused password, then success and sign-out', async () => {
  const { driver } = session;
  await driver.get(session.url('/'));
  await located(driver, byText('Lumaro AI 主持端'));

  await press(driver, button('登录'));
  await alertReads(driver, '请输入手机号和密码');

  await fill(driver, phoneField, adminPhone);
  await fill(driver, passwordField, 'wrong-password');
  await press(driver, button('登录'));
  await alertReads(driver, '手机号或密码错误');

  await fill(driver, phoneField, `  ${adminPhone} `);
  await fill(driver, passwordField, adminPassword);
  await press(driver, button('登录'));
  await located(driver, By.xpath('//h1[normalize-space(.)="房间管理"]'));
  const stored = await driver.executeScript(
    'return [localStorage.getItem("lumaro_console_token") !== null, JSON.parse(localStorage.getItem("lumaro_console_user")).phone];',
  );
  assert.deepEqual(stored, [true, adminPhone]);
  const current = await driver.findElement(By.css('nav a[aria-current="page"]'));
  assert.equal(await current.getAttribute('aria-label'), '房间管理');

  // The console's other entries outlive the sign-out, which has the host clear the profile's
  // local storage and writes them back.
  await driver.executeScript('localStorage.setItem("lumaro_console_volume", "0.3");');
  await press(driver, By.css('button[aria-label="退出登录"]'));
  await located(driver, phoneField);
  const cleared = await driver.executeScript(
    'return [localStorage.getItem("lumaro_console_token"), localStorage.getItem("lumaro_console_user")];',
  );
  assert.deepEqual(cleared, [null, null]);
  await waitUntil(driver, 'the volume written back', () =>
    driver.executeScript('return localStorage.getItem("lumaro_console_volume") === "0.3";'),
  );
});

test('rooms list: 45 rooms over three pages, and a room with a script opens', async () => {
  const { driver } = session;
  await fill(driver, phoneField, adminPhone);
  await fill(driver, passwordField, adminPassword);
  await press(driver, button('登录'));
  const first = await roomCards(driver, "page 1's room cards", (names) => names[0] === 'A01 雾港厅');
  assert.equal(first.length, 20);
  assert.equal(first.at(-1), 'B05 星河厅');
  await located(driver, byText('共 45 间房间'));
  await located(driver, byText('1 / 3'));

  await press(driver, button('下一页'));
  const second = await roomCards(driver, "page 2's room cards", (names) => names[0] === 'B06 青石厅');
  assert.deepEqual([second.length, second.at(-1)], [20, 'C10 深海厅']);
  await located(driver, byText('2 / 3'));
  await press(driver, button('上一页'));
  await roomCards(driver, "page 1's room cards again", (names) => names[0] === 'A01 雾港厅');
  await located(driver, byText('1 / 3'));

  const unbound = await located(driver, By.xpath('//article[.//h2[normalize-space(.)="A09 书香厅"]]'));
  assert.equal((await unbound.findElements(By.xpath('.//a'))).length, 0);
  await press(driver, By.xpath('//article[.//h2[normalize-space(.)="A07 竹林厅"]]//a[normalize-space(.)="进入房间"]'));
  await located(driver, By.xpath('//h1[normalize-space(.)="A07 竹林厅"]'));
  const path = await driver.executeScript('return window.__lumaroRouter.state.location.pathname;');
  assert.equal(path, '/room-entry/7');
});
