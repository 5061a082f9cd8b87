// Sign-in and the rooms list in the desktop program's real web view, against the stand-in
// service reset to its seed.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, until } from 'selenium-webdriver';
import { startLumaroSession } from '../lib/session.mjs';

const serviceUrl = 'http://127.0.0.1:8790';
const adminPhone = '13800000000';
const adminPassword = 'lumaro-dev';
const waitMs = 30000;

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

// Sets a React-controlled input the way typing does: the value, then an input event.
async function fill(driver, css, value) {
  const input = await driver.wait(until.elementLocated(By.css(css)), waitMs);
  await driver.executeScript(
    `const [input, value] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    input,
    value,
  );
}

// WebKit's driver answers element clicks as unsupported in this view; the page's own click is
// handled by React like a person's.
async function press(driver, locator) {
  const element = await driver.wait(until.elementLocated(locator), waitMs);
  await driver.executeScript('arguments[0].click();', element);
}

const byText = (text) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`);
const button = (name) => By.xpath(`//button[normalize-space(.)=${JSON.stringify(name)}]`);
const phoneField = 'input[placeholder="默认管理员手机号"]';
const passwordField = 'input[placeholder="默认管理员密码"]';

async function alertText(driver) {
  const alert = await driver.wait(until.elementLocated(By.css('[role="alert"]')), waitMs);
  return alert.getText();
}

test('sign-in: empty fields, a refused password, then success and sign-out', async () => {
  const { driver } = session;
  await driver.get(session.url('/'));
  await driver.wait(until.elementLocated(byText('Lumaro AI 主持端')), waitMs);

  await press(driver, button('登录'));
  assert.equal(await alertText(driver), '请输入手机号和密码');

  await fill(driver, phoneField, adminPhone);
  await fill(driver, passwordField, 'wrong-password');
  await press(driver, button('登录'));
  await driver.wait(async () => (await alertText(driver)) === '手机号或密码错误', waitMs);

  await fill(driver, phoneField, `  ${adminPhone} `);
  await fill(driver, passwordField, adminPassword);
  await press(driver, button('登录'));
  await driver.wait(until.elementLocated(By.xpath('//h1[normalize-space(.)="房间管理"]')), waitMs);
  const stored = await driver.executeScript(
    'return [localStorage.getItem("lumaro_console_token") !== null, JSON.parse(localStorage.getItem("lumaro_console_user")).phone];',
  );
  assert.deepEqual(stored, [true, adminPhone]);
  const current = await driver.findElement(By.css('nav a[aria-current="page"]'));
  assert.equal(await current.getAttribute('aria-label'), '房间管理');

  await press(driver, By.css('button[aria-label="退出登录"]'));
  await driver.wait(until.elementLocated(By.css(phoneField)), waitMs);
  const cleared = await driver.executeScript(
    'return [localStorage.getItem("lumaro_console_token"), localStorage.getItem("lumaro_console_user")];',
  );
  assert.deepEqual(cleared, [null, null]);
});

test('rooms list: 45 rooms over three pages, and a room with a script opens', async () => {
  const { driver } = session;
  await fill(driver, phoneField, adminPhone);
  await fill(driver, passwordField, adminPassword);
  await press(driver, button('登录'));
  await driver.wait(until.elementLocated(byText('共 45 间房间')), waitMs);
  await driver.wait(until.elementLocated(byText('1 / 3')), waitMs);
  assert.equal((await driver.findElements(By.css('article'))).length, 20);

  await press(driver, button('下一页'));
  await driver.wait(until.elementLocated(byText('2 / 3')), waitMs);
  await press(driver, button('上一页'));
  await driver.wait(until.elementLocated(byText('1 / 3')), waitMs);

  const unbound = await driver.findElement(By.xpath('//article[.//h2[normalize-space(.)="A09 书香厅"]]'));
  assert.equal(await unbound.findElements(By.xpath('.//a')).then((links) => links.length), 0);
  await press(driver, By.xpath('//article[.//h2[normalize-space(.)="A07 竹林厅"]]//a[normalize-space(.)="进入房间"]'));
  await driver.wait(until.elementLocated(By.xpath('//h1[normalize-space(.)="A07 竹林厅"]')), waitMs);
  const path = await driver.executeScript('return window.__lumaroRouter.state.location.pathname;');
  assert.equal(path, '/room-entry/7');
});
