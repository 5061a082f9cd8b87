// Driving the console page in the real web view: the stand-in's API as the console calls it,
// typing and clicking the way WebKit's automation allows, signing in, and waiting on what the
// next step uses. A wait that runs out says what it waited for and what the page showed then.
import { after, before } from 'node:test';
import { By } from 'selenium-webdriver';
import { serviceUrl, startLumaroSession } from './session.mjs';

export { serviceUrl };
export const adminPhone = '13800000000';
export const adminPassword = 'lumaro-dev';
export const waitMs = 30000;

/** Calls the stand-in's API; signed in as the default admin once `signIn` of the result ran. */
export function serviceClient() {
  let token = null;
  const call = async (method, path, body) => {
    const response = await fetch(serviceUrl + path, {
      method,
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const envelope = await response.json();
    if (!response.ok || envelope.code !== 'SUCCESS') throw new Error(`${method} ${path}: ${envelope.msg}`);
    return envelope.data;
  };
  call.signIn = async () => {
    token = (await call('POST', '/auth/login', { phone: adminPhone, password: adminPassword })).token;
  };
  return call;
}

export const byText = (text) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`);
export const button = (name) => By.xpath(`//button[normalize-space(.)=${JSON.stringify(name)}]`);
export const buttonWith = (text) => By.xpath(`//button[contains(normalize-space(.), ${JSON.stringify(text)})]`);

// What the page shows, for a failure message; a page that does not answer within 5 s says so.
export async function pageText(driver) {
  const text = driver.executeScript('return document.body ? document.body.innerText : "(no body)";');
  const late = new Promise((resolve) => setTimeout(() => resolve('(the page did not answer within 5 s)'), 5000));
  return Promise.race([text.catch((error) => `(page text unreadable: ${error.message})`), late]);
}

// Polls check() until it returns a value other than undefined, null or false and returns that
// value. One check that fails with a driver error (an element replaced under it) counts as not
// yet. After limitMs the wait fails with `what`, the last error and the page's text.
// A check that is still waiting for the driver when the time is up ends the wait too, and says so.
export async function waitUntil(driver, what, check, limitMs = waitMs) {
  const started = Date.now();
  let lastError;
  for (;;) {
    let timer;
    const left = Math.max(1000, limitMs - (Date.now() - started));
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the driver did not answer one check within ${left} ms`)), left);
    });
    try {
      const value = await Promise.race([check(), late]);
      if (value !== undefined && value !== null && value !== false) return value;
      lastError = undefined;
    } catch (error) {
      lastError = error;
    } finally {
      clearTimeout(timer);
    }
    if (Date.now() - started > limitMs) {
      const reason = lastError ? ` (last check: ${lastError.name}: ${lastError.message})` : '';
      throw new Error(
        `waited ${Date.now() - started} ms for ${what}${reason}\npage text at the time-out:\n${await pageText(driver)}`,
      );
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The first element the locator finds, once there is one.
export function located(driver, locator, what = String(locator)) {
  return waitUntil(driver, what, async () => (await driver.findElements(locator))[0]);
}

// Resolves once the locator finds nothing any more (a dialog closed, a banner gone).
export function gone(driver, locator, what = `${locator} gone`) {
  return waitUntil(driver, what, async () => (await driver.findElements(locator)).length === 0);
}

// Sets a React-controlled input the way typing does: the value, then an input event. `target` is
// a locator (waited for) or an element.
export async function fill(driver, target, value) {
  const input = target instanceof By ? await located(driver, target) : target;
  await driver.executeScript(
    `const [input, value] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    input,
    value,
  );
}

// WebKit's driver answers element clicks as unsupported in this view; the page's own click is
// handled by React like a person's. A locator is waited for until its element exists and is
// enabled; an element is clicked as it is.
export async function press(driver, target) {
  if (!(target instanceof By)) {
    await driver.executeScript('arguments[0].click();', target);
    return;
  }
  await waitUntil(driver, `${target} to be pressable`, async () => {
    const [element] = await driver.findElements(target);
    if (!element || !(await element.isEnabled())) return false;
    await driver.executeScript('arguments[0].click();', element);
    return true;
  });
}

/** Signs in through the login screen of the page at `url` and waits for the rooms list. */
export async function signIn(driver, url) {
  await driver.get(url);
  await fill(driver, By.css('input[placeholder="默认管理员手机号"]'), adminPhone);
  await fill(driver, By.css('input[placeholder="默认管理员密码"]'), adminPassword);
  await press(driver, button('登录'));
  await located(driver, By.xpath('//h1[normalize-space(.)="房间管理"]'));
}

/**
 * For a test file that runs a room's console: the program with the stand-in, started before the
 * file's tests and stopped after them, and a client of the stand-in signed in as the admin.
 * `beforeStop` runs first at the end, with the client (to take back what a test set there).
 */
export function roomConsoleRun({ beforeStop } = {}) {
  const run = { service: serviceClient(), session: null };
  before(async () => {
    run.session = await startLumaroSession({ service: true });
    await run.service.signIn();
  });
  after(async () => {
    await beforeStop?.(run.service);
    await run.session?.stop();
  });
  return run;
}

/**
 * Signs in and opens the console of a room of its own (bound to the four-seat script, a tablet
 * for every seat, so that earlier runs leave no session in it); `hooks` run in the page first,
 * to record what it does. Answers the room.
 */
export async function enterFreshRoom(run, label, hooks = '') {
  const { service, session } = run;
  const room = await service('POST', '/admin/rooms', { name: `${label} ${Date.now()}`, scriptId: 3 });
  for (let seat = 1; seat <= 4; seat++) {
    await service('POST', '/admin/tablets', { remark: `${room.name}-${seat}`, roomId: room.id, isActive: true });
  }
  await signIn(session.driver, session.url('/'));
  await session.driver.executeScript(`${hooks}
    return window.__lumaroRouter.navigate({ to: '/room-entry/${room.id}' });`);
  await located(session.driver, By.xpath(`//h1[normalize-space(.)=${JSON.stringify(room.name)}]`));
  return room;
}

// Page scripts that watch what the page does, for the hooks of `enterFreshRoom` or a script run
// before the page navigates: `record` is the source of a function the page calls before each
// of its fetches (with the address and the init) or before each play of a media element (with
// the element as `this`); the call then goes on as before.
export function beforeEachFetch(record) {
  return `const fetchBefore = window.fetch;
    window.fetch = (input, init) => {
      (${record})(String(input instanceof Request ? input.url : input), init);
      return fetchBefore(input, init);
    };`;
}

export function beforeEachPlay(record) {
  return `const playBefore = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      (${record}).call(this);
      return playBefore.call(this);
    };`;
}

/**
 * Prepares a game, with the microphone (WebKit's mock capture device) or without, waits until
 * the voice link is ready and answers the id of the room's new game session.
 */
export async function prepareGame(run, roomId, { microphone }) {
  const { driver } = run.session;
  if (microphone) await press(driver, await located(driver, By.xpath('//label[contains(., "不使用麦克风")]/input')));
  await press(driver, buttonWith('准备游戏'));
  const ready = microphone ? '现场收音、播放设备和本场固定录音已准备' : '播放设备和本场固定录音已准备，现场收音未启用';
  await located(driver, byText(ready));
  const sessions = await run.service('GET', '/__dev/sessions');
  return sessions.filter((s) => s.roomId === roomId).at(-1).gameSessionId;
}

/** Has every tablet of the session ready, starts the game and waits for the live layout. */
export async function startGame(run, sessionId) {
  await run.service('POST', `/__dev/sessions/${sessionId}/table/ready`, {});
  await press(run.session.driver, buttonWith('开始游戏'));
  await located(run.session.driver, byText('游戏进行中'));
}

/**
 * Has the stand-in refuse the session's voice inputs (503): the first one only, or with
 * `untilCleared` every one until the faults are cleared.
 */
export function refuseVoiceInputs(service, sessionId, { untilCleared = false } = {}) {
  return service('POST', '/__dev/faults', {
    route: `/admin/game-sessions/${sessionId}/voice/input`,
    method: 'POST',
    kind: 'status',
    status: 503,
    ...(untilCleared ? { untilCleared } : {}),
  });
}

/** Runs a flow; a failure carries the page's text, which tells where the flow stopped. */
export async function withPageText(driver, flow) {
  try {
    await flow();
  } catch (error) {
    error.message = `${error.message}\npage text:\n${await pageText(driver)}`;
    throw error;
  }
}
