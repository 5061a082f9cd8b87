// Helpers of the room flows in the real web view: the stand-in's API as the console calls it,
// typing and clicking the way WebKit's automation allows, and signing in.
import { By, until } from 'selenium-webdriver';

export const serviceUrl = 'http://127.0.0.1:8790';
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

// Types into a React-controlled input the way the page sees typing: the value, then an input event.
export async function fill(driver, element, value) {
  await driver.executeScript(
    `const [input, value] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    element,
    value,
  );
}

// WebKit's driver answers element clicks as unsupported in this view, so the page's own click
// is used, which React handles like a person's.
export async function press(driver, element) {
  await driver.executeScript('arguments[0].click();', element);
}

export const byText = (text) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`);
export const buttonWith = (text) => By.xpath(`//button[contains(normalize-space(.), ${JSON.stringify(text)})]`);

/** Signs in through the login screen of the page at `url` and waits for the rooms list. */
export async function signIn(driver, url) {
  await driver.get(url);
  const phone = await driver.wait(until.elementLocated(By.css('input[placeholder="默认管理员手机号"]')), waitMs);
  await fill(driver, phone, adminPhone);
  await fill(driver, await driver.findElement(By.css('input[placeholder="默认管理员密码"]')), adminPassword);
  await press(driver, await driver.findElement(By.xpath('//button[normalize-space(.)="登录"]')));
  await driver.wait(until.elementLocated(byText('房间管理')), waitMs);
}
