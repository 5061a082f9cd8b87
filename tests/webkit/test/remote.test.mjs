// The page's origin is a secure context that may call the online service across origins:
// the service sees Origin lumaro://localhost and answers with CORS headers for it. The page's
// content security policy lets it reach the service origin it was built with, and no other.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startLumaroSession, startService } from '../lib/session.mjs';

let service;
let other;
let session;

before(async () => {
  // The build's service origin (run.sh holds the port for these tests), and a second stand-in
  // on a free port that the page must not reach.
  service = await startService();
  other = await startService({ port: 0 });
  session = await startLumaroSession();
});

after(async () => {
  await session?.stop();
  await other?.stop();
  await service?.stop();
});

const login = `
    const [serviceUrl, done] = arguments;
    fetch(serviceUrl + '/auth/login', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ phone: '13800000000', password: 'lumaro-dev' }),
    })
      .then(async (response) => {
        const body = await response.json();
        done({ status: response.status, code: body.code, token: typeof body.data?.token });
      })
      .catch((error) => done({ error: String(error) }));
    `;

test('a request from the page to the service crosses origins', async () => {
  const { driver } = session;
  await driver.get(session.url('/'));
  const answer = await driver.executeAsyncScript(login, service.url);
  assert.deepEqual(answer, { status: 200, code: 'SUCCESS', token: 'string' });
});

test('the page policy refuses a request to any other origin', async () => {
  const { driver } = session;
  await driver.get(session.url('/'));
  const answer = await driver.executeAsyncScript(login, other.url);
  assert.deepEqual(answer, { error: 'TypeError: Load failed' });
});
