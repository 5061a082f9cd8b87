import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { connect } from 'node:net';
import {
  control,
  listenOnFreePort,
  readySession,
  runtime,
  startService,
  type TestService,
} from './helpers.js';
import { sha256Hex } from '../src/media/hash.js';

interface RawAnswer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
  error: string | null;
}

function get(url: string, headers: Record<string, string>): Promise<RawAnswer> {
  return new Promise((resolve) => {
    const req = request(url, { headers, agent: false }, (res) => {
      const parts: Buffer[] = [];
      res.on('data', (d: Buffer) => parts.push(d));
      res.on('end', () =>
        resolve({
          status: res.statusCode!,
          headers: res.headers,
          body: Buffer.concat(parts),
          error: null,
        }),
      );
      res.on('error', (err) =>
        resolve({
          status: res.statusCode!,
          headers: res.headers,
          body: Buffer.concat(parts),
          error: err.message,
        }),
      );
      res.on('aborted', () =>
        resolve({
          status: res.statusCode!,
          headers: res.headers,
          body: Buffer.concat(parts),
          error: 'aborted',
        }),
      );
    });
    req.on('error', (err) =>
      resolve({ status: 0, headers: {}, body: Buffer.alloc(0), error: err.message }),
    );
    req.end();
  });
}

/** Reads everything the server sends on one connection, to see bytes beyond Content-Length. */
function rawExchange(port: number, path: string, token: string): Promise<Buffer> {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1', () => {
      socket.write(
        `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ${token}\r\n\r\n`,
      );
    });
    const parts: Buffer[] = [];
    socket.on('data', (d) => parts.push(d));
    socket.on('close', () => resolve(Buffer.concat(parts)));
    socket.on('error', () => resolve(Buffer.concat(parts)));
  });
}

describe('injected faults', () => {
  let service: TestService;
  let origin: string;
  let port: number;
  let mediaPath: string;
  let asset: { assetId: string; byteSize: number };
  const auth = () => ({ authorization: `Bearer ${service.token}` });

  before(async () => {
    service = await startService();
    port = await listenOnFreePort(service);
    origin = `http://127.0.0.1:${port}`;
    const prepared = await service.api('POST', '/admin/rooms/1/game-sessions/prepare', {
      idempotencyKey: 'faults',
    });
    const id = prepared.data.gameSessionId;
    const doc = (
      await service.api('GET', `/admin/game-sessions/${id}/runtime`)
    ).data.package.content.documents.find((d: { media: unknown[] }) => d.media.length);
    asset = doc.media[0];
    mediaPath = `/admin/game-sessions/${id}/documents/${doc.documentId}/media/${asset.assetId}`;
  });
  after(() => service.close());
  afterEach(() => service.state.faults.clear());

  const inject = (fault: Record<string, unknown>) =>
    service.call('POST', '/__dev/faults', {
      route: '/admin/game-sessions/*/documents/*/media/*',
      ...fault,
    });

  it('damages the media body in each of the ways a download can break, once', async () => {
    const cases: Array<[string, (a: RawAnswer) => void]> = [
      [
        'wrong-bytes',
        (a) => {
          assert.equal(a.error, null);
          assert.equal(a.body.length, asset.byteSize);
          assert.notEqual(sha256Hex(a.body), asset.assetId);
        },
      ],
      [
        'short-body',
        (a) => {
          assert.equal(Number(a.headers['content-length']), asset.byteSize);
          assert.ok(a.body.length < asset.byteSize);
          assert.ok(a.error, 'the client sees the body end early');
        },
      ],
      [
        'drop',
        (a) => {
          assert.ok(a.body.length < asset.byteSize);
          assert.ok(a.error);
        },
      ],
      [
        'trickle',
        (a) => {
          assert.equal(a.error, null);
          assert.equal(sha256Hex(a.body), asset.assetId);
        },
      ],
    ];
    for (const [kind, check] of cases) {
      const added = await inject({ kind, chunkBytes: 4096, intervalMs: 1 });
      assert.equal(added.statusCode, 200, kind);
      check(await get(origin + mediaPath, auth()));
      const next = await get(origin + mediaPath, auth());
      assert.equal(sha256Hex(next.body), asset.assetId, `${kind} applies once`);
    }
  });

  it('sends more bytes than the Content-Length it announces', async () => {
    await inject({ kind: 'long-body', bytes: 100 });
    const raw = await rawExchange(port, mediaPath, service.token);
    const headEnd = raw.indexOf('\r\n\r\n');
    const head = raw.subarray(0, headEnd).toString('latin1');
    assert.match(head, /Content-Length: 100\r\n/);
    assert.equal(raw.length - headEnd - 4, asset.byteSize);
  });

  it('overrides the status, redirects and delays, and lasts until cleared when asked', async () => {
    await inject({ kind: 'status', status: 503, untilCleared: true });
    for (let i = 0; i < 3; i++) {
      const a = await get(origin + mediaPath, auth());
      assert.equal(a.status, 503);
      assert.equal(JSON.parse(a.body.toString()).code, 'FAULT_INJECTED');
    }
    const listed = (await service.call('GET', '/__dev/faults')).json().data;
    assert.deepEqual([listed.length, listed[0].hits], [1, 3]);
    await service.call('DELETE', '/__dev/faults');
    assert.equal((await get(origin + mediaPath, auth())).status, 200);

    await inject({ kind: 'status', status: 204 });
    const empty = await get(origin + mediaPath, auth());
    assert.deepEqual([empty.status, empty.body.length], [204, 0]);

    await inject({ kind: 'redirect', location: '/elsewhere' });
    const moved = await get(origin + mediaPath, auth());
    assert.deepEqual([moved.status, moved.headers.location], [302, '/elsewhere']);

    await inject({ kind: 'delay', delayMs: 150, times: 2 });
    const started = Date.now();
    const slow = await get(origin + mediaPath, auth());
    assert.equal(slow.status, 200);
    assert.ok(Date.now() - started >= 140);
  });

  it('holds back the answer of a request that already took effect, once', async () => {
    const id = await readySession(service, 2);
    await control(service, id, 'start');
    await service.call('POST', '/__dev/faults', {
      route: '/admin/game-sessions/*/control',
      method: 'POST',
      kind: 'late-answer',
      delayMs: 5000,
    });
    const expectedRevision = (await runtime(service, id)).session.revision;
    const started = Date.now();
    let answeredAt = 0;
    const stop = fetch(`${origin}/admin/game-sessions/${id}/control`, {
      method: 'POST',
      headers: { ...auth(), 'content-type': 'application/json' },
      body: JSON.stringify({ operation: 'stop', expectedRevision, idempotencyKey: 'late-stop' }),
    }).then(async (res) => {
      answeredAt = Date.now();
      return {
        status: res.status,
        body: (await res.json()) as { data: { session: { status: string } } },
      };
    });
    // The stop takes effect at once while its answer is held back for 5 s.
    while ((await runtime(service, id)).session.status !== 'stopped') {
      assert.ok(Date.now() - started < 4000, 'the stop took effect before its answer');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.equal(answeredAt, 0, 'the answer is still held back');
    const answer = await stop;
    assert.ok(answeredAt - started >= 4990);
    assert.deepEqual([answer.status, answer.body.data.session.status], [200, 'stopped']);
    assert.deepEqual((await service.call('GET', '/__dev/faults')).json().data, []);

    // The fault was used up: the next answer is not held back.
    const quick = Date.now();
    await control(service, id, 'stop');
    assert.ok(Date.now() - quick < 4000);
  });

  it('matches by method and route pattern, and damages JSON answers as well', async () => {
    await service.call('POST', '/__dev/faults', {
      route: '/admin/rooms',
      method: 'POST',
      kind: 'status',
      status: 500,
    });
    assert.equal((await get(`${origin}/admin/rooms`, auth())).status, 200, 'GET is not matched');
    await service.call('POST', '/__dev/faults', {
      route: '/admin/game-sessions/**',
      kind: 'short-body',
    });
    const cut = await get(`${origin}${mediaPath.split('/documents')[0]}/runtime`, auth());
    assert.ok(cut.error);
    assert.throws(() => JSON.parse(cut.body.toString()));
  });

  it('refuses bad fault definitions', async () => {
    for (const body of [
      { route: '/x', kind: 'explode' },
      { route: 'x', kind: 'delay' },
      { route: '/__dev/reset', kind: 'delay' },
      { route: '/x', kind: 'redirect', status: 200 },
      { route: '/x', kind: 'delay', times: 0 },
    ]) {
      assert.equal(
        (await service.call('POST', '/__dev/faults', body)).statusCode,
        400,
        JSON.stringify(body),
      );
    }
  });
});
