// The session feeds in the desktop program's real web view: a running session's new lines reach
// the transcript through the page's feeds worker (module worker on lumaro://localhost under the
// page's content security policy, fetching from the service), and none of the feeds' requests
// is made from the page's own thread.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { beforeEachFetch, byText, located, serviceClient, signIn } from '../lib/page.mjs';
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

test('a running session follows its feeds through the worker', async () => {
  const { driver } = session;
  try {
    await feedFlow(driver);
  } catch (error) {
    const text = await driver.executeScript('return document.body.innerText;').catch(() => '');
    error.message = `${error.message}\npage text:\n${text}`;
    throw error;
  }
});

async function feedFlow(driver) {
  // A room of its own with a running session, prepared, readied and started through the service.
  const room = await service('POST', '/admin/rooms', { name: `WebKit 字幕 ${Date.now()}`, scriptId: 3 });
  for (let seat = 1; seat <= 4; seat++) {
    await service('POST', '/admin/tablets', { remark: `${room.name}-${seat}`, roomId: room.id, isActive: true });
  }
  const ref = await service('POST', `/admin/rooms/${room.id}/game-sessions/prepare`, {
    idempotencyKey: crypto.randomUUID(),
  });
  const id = ref.gameSessionId;
  await service('POST', `/__dev/sessions/${id}/table/ready`, {});
  const ready = await service('GET', `/admin/game-sessions/${id}/runtime`);
  await service('POST', `/admin/game-sessions/${id}/control`, {
    operation: 'start',
    expectedRevision: ready.session.revision,
    idempotencyKey: crypto.randomUUID(),
  });
  await service('POST', `/__dev/sessions/${id}/say`, { text: 'WebKit 旁白第 1 句' });

  await signIn(driver, session.url('/'));
  // Every request the page's own thread makes, from here on.
  await driver.executeScript(`
    window.__reads = [];
    ${beforeEachFetch('(url) => window.__reads.push(url)')}
    return window.__lumaroRouter.navigate({ to: '/room-entry/${room.id}' });
  `);
  await located(driver, By.xpath(`//h1[contains(normalize-space(.), ${JSON.stringify(room.name)})]`));
  await located(driver, byText('WebKit 旁白第 1 句'));
  await service('POST', `/__dev/sessions/${id}/say`, { text: 'WebKit 旁白第 2 句' });
  await located(driver, byText('WebKit 旁白第 2 句'));

  const reads = await driver.executeScript('return window.__reads');
  const feeds = reads.filter((url) => /\/admin\/game-sessions\/\d+\/(runtime|decisions)$/.test(url));
  assert.deepEqual(feeds, [], `the page's own thread fetched the feeds: ${feeds.join(', ')}`);
}
