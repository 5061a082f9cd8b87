import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  listeningService,
  readySession,
  runtime,
  startService,
  type TestService,
} from './helpers.js';

describe('received idempotency keys', () => {
  let service: TestService;
  before(async () => {
    service = await startService();
  });
  after(() => service.close());

  const keys = async () => (await service.call('GET', '/__dev/idempotency-keys')).json().data;

  it('counts every receipt of a key, refused requests included, and forgets them on reset', async () => {
    const prepare = (roomId: number, idempotencyKey: string) =>
      service.api('POST', `/admin/rooms/${roomId}/game-sessions/prepare`, { idempotencyKey });
    assert.equal((await prepare(1, 'p-1')).status, 200);
    assert.equal((await prepare(1, 'p-1')).status, 200, 'a re-send answers the same session');
    assert.equal((await prepare(1, 'p-2')).status, 409, 'the room already has an open session');
    assert.equal((await prepare(2, 'p-1')).status, 409, 'the key belongs to room 1');

    const id = await readySession(service, 3);
    const { revision } = (await runtime(service, id)).session;
    const control = (operation: string, idempotencyKey: string, expectedRevision = revision) =>
      service.api('POST', `/admin/game-sessions/${id}/control`, {
        operation,
        expectedRevision,
        idempotencyKey,
      });
    assert.equal((await control('start', 'c-1')).status, 200);
    assert.equal((await control('start', 'c-1')).status, 200);
    assert.equal((await control('pause', 'c-2', 0)).status, 409, 'a stale revision');

    const received = await keys();
    assert.deepEqual(
      received.prepare.map((k: { key: string; roomId: number; count: number }) => [
        k.key,
        k.roomId,
        k.count,
      ]),
      [
        ['p-1', 1, 3],
        ['p-2', 1, 1],
        [received.prepare[2].key, 3, 1],
      ],
    );
    assert.deepEqual(received.control, [
      { key: 'c-1', gameSessionId: id, operation: 'start', count: 2 },
      { key: 'c-2', gameSessionId: id, operation: 'pause', count: 1 },
    ]);

    await service.call('POST', '/__dev/reset', {});
    assert.deepEqual(await keys(), { prepare: [], control: [] });
  });
});

describe('timed outage', () => {
  let service: TestService;
  let origin: string;
  listeningService((fixture) => ({ service, origin } = fixture));

  const health = () =>
    fetch(`${origin}/__dev/health`).then(
      (res) => res.status,
      (error: Error & { cause?: { code?: string } }) => error.cause?.code ?? error.message,
    );

  it('refuses connections for the given time, then serves again with its state kept', async () => {
    const id = await readySession(service);
    const answer = await fetch(`${origin}/__dev/outage`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ ms: 400 }),
    });
    assert.equal(answer.status, 200, 'the request that starts the outage is answered');
    await new Promise((r) => setTimeout(r, 50));
    assert.equal(await health(), 'ECONNREFUSED');
    await new Promise((r) => setTimeout(r, 600));
    assert.equal(await health(), 200);
    const res = await fetch(`${origin}/admin/game-sessions/${id}/runtime`, {
      headers: { authorization: `Bearer ${service.token}` },
    });
    assert.equal(res.status, 200, 'sessions and sign-ins survive the outage');
  });

  it('rejects a duration that is not a positive integer', async () => {
    for (const ms of [0, -1, 1.5, '100', 600_001]) {
      const res = await service.call('POST', '/__dev/outage', { ms });
      assert.equal(res.statusCode, 400, String(ms));
    }
  });
});
