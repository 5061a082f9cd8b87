// Opening addresses in the default browser from the desktop program: the runtime module's
// openUrl and a link the page follows both reach the desktop's handler for web addresses
// (a recording stand-in browser here), and a desktop without any handler answers with an
// error the page receives, the program running on.
import assert from 'node:assert/strict';
import { execSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, test } from 'node:test';
import { startLumaroSession } from '../lib/session.mjs';

const home = process.env.LUMARO_TEST_HOME ?? '';
const applications = path.join(process.env.XDG_DATA_HOME ?? '', 'applications');
const mimeapps = path.join(process.env.XDG_CONFIG_HOME ?? '', 'mimeapps.list');
const opened = path.join(home, 'browser-opened.txt');
// The file-creation mask the browser ran with.
const browserMask = path.join(home, 'browser-umask.txt');
const browserId = 'lumaro-test-browser.desktop';
const schemes = ['x-scheme-handler/http', 'x-scheme-handler/https'];

let session;

afterEach(async () => {
  await session?.stop();
  session = undefined;
  rmSync(mimeapps, { force: true });
  rmSync(path.join(applications, browserId), { force: true });
});

// The desktop's browser: a script that writes down each address it is given, and its mask.
function installRecordingBrowser() {
  mkdirSync(applications, { recursive: true });
  const script = path.join(home, 'record-url.sh');
  writeFileSync(script, `#!/bin/sh\numask > '${browserMask}'\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(applications, browserId),
    `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${script} %u\nMimeType=${schemes.join(';')};\n`,
  );
  writeFileSync(mimeapps, `[Default Applications]\n${schemes.map((s) => `${s}=${browserId}`).join('\n')}\n`);
  rmSync(opened, { force: true });
}

// No application may handle web addresses, including any browser installed on the machine.
function removeEveryBrowser() {
  const installed = existsSync('/usr/share/applications')
    ? readdirSync('/usr/share/applications').filter((name) =>
        /x-scheme-handler\/https?/.test(readFileSync(path.join('/usr/share/applications', name), 'utf8')),
      )
    : [];
  const list = installed.join(';');
  writeFileSync(mimeapps, `[Removed Associations]\n${schemes.map((s) => `${s}=${list};`).join('\n')}\n`);
}

async function waitForOpened(count) {
  const end = Date.now() + 30000;
  while (Date.now() < end) {
    const lines = existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [];
    if (lines.length >= count) return lines;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [];
}

// The program with its window on the page's start; answers the driver.
async function startAtHome() {
  session = await startLumaroSession();
  await session.driver.get(session.url('/'));
  return session.driver;
}

// What the page gets from the runtime module's openUrl(url).
function openFromPage(driver, url) {
  return driver.executeAsyncScript(
    `const [url, done] = arguments;
    import('/__shell/runtime.js')
      .then((shell) => shell.openUrl(url))
      .then((value) => done({ value: value === undefined ? 'undefined' : value }), (error) =>
        done({ error: error instanceof Error, message: error.message }));`,
    url,
  );
}

test('openUrl and followed links go to the default browser', async () => {
  installRecordingBrowser();
  const driver = await startAtHome();

  const answer = await openFromPage(driver, 'https://example.test/releases/app.apk');
  assert.deepEqual(answer, { value: 'undefined' });
  assert.deepEqual(await waitForOpened(1), ['https://example.test/releases/app.apk']);
  // The program keeps its own files private; the browser it starts has the user's usual mask.
  assert.equal(readFileSync(browserMask, 'utf8').trim(), execSync('umask', { encoding: 'utf8' }).trim());

  await driver.executeScript("location.href = 'http://example.test/link';");
  assert.deepEqual(await waitForOpened(2), ['https://example.test/releases/app.apk', 'http://example.test/link']);
  assert.equal(await driver.getCurrentUrl(), 'lumaro://localhost/');

  const refused = await openFromPage(driver, 'file:///etc/passwd');
  assert.deepEqual(refused, { error: true, message: 'only folders can be opened' });
});

test('without any browser the page gets the error and the program runs on', async () => {
  removeEveryBrowser();
  const driver = await startAtHome();

  const answer = await openFromPage(driver, 'https://example.test/');
  assert.deepEqual(answer, { error: true, message: 'no browser is set up to open the address' });

  const progress = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    import('/__shell/runtime.js')
      .then((shell) => shell.call('host.DesktopService.PreparationProgress', []))
      .then(done, (error) => done({ error: error.message }));
  `);
  assert.deepEqual(progress, { completed: 0, total: 0 });
});
