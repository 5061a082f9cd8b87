// The page's origin is a secure context that may call the online service across origins:
// the service sees Origin lumaro://localhost and answers with CORS headers for it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startLumaroSession, startService } from '../lib/session.mjs';

let service;
let session;

before(async () => {
  // A free port, so this never competes with a service on the build's port.
  service = await startService({ port: 0 });
  session = await startLumaroSession();
});

after(async () => {
  await session?.stop();
  await service?.stop();
});

test('a request from the page to the service crosses origins', async () => {
  const { driver } = session;
  await driver.get(session.url('/'));
  const answer = await driver.executeAsyncScript(
    `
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
    `,
    service.url,
  );
  assert.deepEqual(answer, { status: 200, code: 'SUCCESS', token: 'string' });
});
