// The desktop program's own web view, driven through WebDriver: the page loads on the app
// origin and carries its title and language.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { pageTitle, startLumaroSession } from '../lib/session.mjs';

let session;

before(async () => {
  session = await startLumaroSession();
});

after(async () => {
  await session?.stop();
});

test('opens the page on the app origin and reads its title', async () => {
  const { driver } = session;
  await driver.get(session.url('/'));
  await driver.wait(async () => (await driver.getTitle()) === pageTitle, 30000);
  assert.equal(await driver.getTitle(), pageTitle);
  assert.equal(await driver.getCurrentUrl(), 'lumaro://localhost/');
  const facts = await driver.executeScript(
    'return { secure: window.isSecureContext, root: !!document.getElementById("root"), lang: document.documentElement.lang };',
  );
  assert.deepEqual(facts, { secure: true, root: true, lang: 'zh-CN' });
});

test('the page reaches the host through the runtime module', async () => {
  const { driver } = session;
  const progress = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    import('/__shell/runtime.js')
      .then((shell) => shell.call('host.DesktopService.PreparationProgress', []))
      .then((value) => done(value), (error) => done({ error: error.message }));
  `);
  assert.deepEqual(progress, { completed: 0, total: 0 });
});
