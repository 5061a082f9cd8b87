// Driving the console page in the real web view: the stand-in's API as the console calls it,
// typing and clicking the way WebKit's automation allows, signing in, and waiting on what the
// next step uses. A wait that runs out says what it waited for and what the page showed then.
import { By } from 'selenium-webdriver';
import { serviceUrl } from './session.mjs';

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
