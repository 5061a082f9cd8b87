// Another local process calling lumaro-devshell's bound operations and media route directly:
// refused unless it carries the launch secret that the page's document hands to the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fileFixture } from './lib/file-fixture.mjs';

let host;
fileFixture('launch-secret', (made) => ({ host } = made), { host: {} });

test('calls and media requests without the launch secret are refused', async () => {
  const [name, value] = host.cookie.split('=');
  const otherDigit = value.slice(0, -1) + (value.endsWith('0') ? '1' : '0');
  const cases = [
    { what: 'no cookie', headers: {}, accepted: false },
    { what: 'a wrong secret', headers: { cookie: `${name}=${'f'.repeat(64)}` }, accepted: false },
    { what: 'one digit off', headers: { cookie: `${name}=${otherDigit}` }, accepted: false },
    { what: 'the secret', headers: { cookie: host.cookie }, accepted: true },
  ];
  const media = `${host.origin}/desktop-media/${'a'.repeat(64)}`;
  for (const { what, headers, accepted } of cases) {
    const call = await fetch(`${host.origin}/__shell/call`, {
      method: 'POST',
      headers: { ...headers, 'content-type': 'application/json' },
      body: JSON.stringify({ name: 'host.DesktopService.PreparationProgress', args: [] }),
    });
    const served = await fetch(media, { headers });
    if (accepted) {
      assert.equal(call.status, 200, what);
      assert.deepEqual(await call.json(), { result: { completed: 0, total: 0 } }, what);
      assert.equal(served.status, 404, what); // past the check: nothing is published
      await served.arrayBuffer();
      continue;
    }
    for (const answer of [call, served]) {
      assert.equal(answer.status, 403, what);
      assert.equal(answer.headers.get('content-type'), 'text/plain; charset=utf-8', what);
      assert.equal(await answer.text(), 'missing or wrong shell secret\n', what);
    }
  }
});
