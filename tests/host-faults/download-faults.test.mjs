// Download faults injected by the stand-in service while lumaro-devshell prepares a package:
// each must fail the preparation with its own message and leave the cache intact (no file
// under the faulted asset's name, no ".download-" leftover, nothing published), and the next
// preparation without the fault must succeed.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { exists, inspectCache } from './lib/cache.mjs';
import { fileFixture } from './lib/file-fixture.mjs';
import { mediaRoute } from './lib/service.mjs';

// Short enough for the trickle case, long enough for a loaded 2-core machine.
const requestTimeoutMs = 4000;
const assetSize = 64 * 1024;

let service;
let host;
let cache;
fileFixture('download-faults', (made) => ({ service, host, cache } = made), { host: { requestTimeoutMs } });

async function expectUnpublished(asset) {
  const answer = await host.fetchMedia(asset);
  assert.equal(answer.status, 404);
  assert.equal(await answer.text(), '404 page not found\n');
}

async function expectServed(pkg, asset) {
  const answer = await host.fetchMedia(asset, { headers: { range: 'bytes=0-99' } });
  assert.equal(answer.status, 206);
  const expected = (await service.mediaBytes(pkg.sessionId, asset)).subarray(0, 100);
  assert.deepEqual(Buffer.from(await answer.arrayBuffer()), expected);
}

const id = '[a-f0-9]{64}';
const mediaFaults = [
  {
    name: 'connection reset mid-body',
    fault: { kind: 'drop', bytes: 20_000 },
    error: new RegExp(`^download of ${id} interrupted: receiving from 127\\.0\\.0\\.1:\\d+ failed`),
  },
  {
    name: 'body shorter than announced',
    fault: { kind: 'short-body', bytes: 20_000 },
    error: new RegExp(
      `^download of ${id} interrupted: connection closed before the end of the body$`,
    ),
  },
  {
    name: 'body longer than announced',
    fault: { kind: 'long-body' },
    error: /^downloaded media size or SHA-256 mismatch$/,
  },
  {
    name: 'right length, wrong bytes',
    fault: { kind: 'wrong-bytes' },
    error: /^downloaded media size or SHA-256 mismatch$/,
  },
  {
    name: 'redirect 302',
    fault: { kind: 'redirect', status: 302 },
    error: /resource redirects are not allowed$/,
  },
  {
    name: 'status 204',
    fault: { kind: 'status', status: 204 },
    error: /^online resource request failed: HTTP 204$/,
  },
  {
    name: 'status 500',
    fault: { kind: 'status', status: 500 },
    error: /^online resource request failed: HTTP 500$/,
  },
  {
    name: 'slow trickle past the request time-out',
    fault: { kind: 'trickle', chunkBytes: 1024, intervalMs: 1000 },
    error: new RegExp(`^download of ${id} interrupted: request to 127\\.0\\.0\\.1:\\d+ timed out$`),
  },
];

describe('media download faults', () => {
  for (const { name, fault, error } of mediaFaults) {
    test(name, async () => {
      const pkg = await service.syntheticPackage({ assetCount: 3, assetSize });
      const [first, faulted, last] = pkg.assets;
      await service.addFault({
        ...fault,
        route: mediaRoute(pkg.sessionId, faulted),
        untilCleared: true,
      });
      try {
        const failed = await host.prepare(pkg, service.token);
        assert.equal(failed.ok, false, 'the preparation must fail');
        assert.match(failed.error, error);
      } finally {
        await service.clearFaults();
      }

      const report = await inspectCache(cache);
      assert.deepEqual(report.leftovers, []);
      assert.deepEqual(report.invalid, []);
      assert.ok(report.valid.includes(first.id), 'the asset before the fault stays cached');
      assert.equal(await exists(cache, faulted.id), false, 'no file under the faulted name');
      assert.equal(await exists(cache, last.id), false, 'nothing after the fault is fetched');
      await expectUnpublished(first);
      assert.deepEqual((await host.progress()).result, { completed: 1, total: 3 });

      const retried = await host.prepare(pkg, service.token);
      assert.equal(retried.ok, true, retried.error);
      assert.deepEqual(Object.keys(retried.result).sort(), pkg.assets.map((a) => a.id).sort());
      const healed = await inspectCache(cache);
      for (const asset of pkg.assets) assert.ok(healed.valid.includes(asset.id));
      assert.deepEqual(healed.leftovers, []);
      await expectServed(pkg, faulted);
      await host.release();
    });
  }
});

describe('runtime snapshot faults', () => {
  const cases = [
    {
      name: 'status 500',
      fault: { kind: 'status', status: 500 },
      error: /^online resource request failed: HTTP 500$/,
    },
    {
      name: 'malformed JSON',
      fault: { kind: 'wrong-bytes', bytes: 0 },
      error: /^invalid runtime snapshot: /,
    },
    {
      name: 'JSON cut short (body longer than announced)',
      fault: { kind: 'long-body' },
      error: /^invalid runtime snapshot: /,
    },
  ];
  for (const { name, fault, error } of cases) {
    test(name, async () => {
      const pkg = await service.syntheticPackage({ assetCount: 2, assetSize });
      const route = `/admin/game-sessions/${pkg.sessionId}/runtime`;
      await service.addFault({ ...fault, route, untilCleared: true });
      try {
        const failed = await host.prepare(pkg, service.token);
        assert.equal(failed.ok, false);
        assert.match(failed.error, error);
      } finally {
        await service.clearFaults();
      }
      for (const asset of pkg.assets) assert.equal(await exists(cache, asset.id), false);
      assert.deepEqual((await inspectCache(cache)).leftovers, []);
      const retried = await host.prepare(pkg, service.token);
      assert.equal(retried.ok, true, retried.error);
      await host.release();
    });
  }

  test('a snapshot over 16 MiB is refused before any download', async () => {
    const pkg = await service.syntheticPackage({ assetCount: 2, assetSize });
    // Free-text lines of the AI host land in the snapshot: 19 of 900 000 bytes pass 16 MiB.
    const line = 'x'.repeat(900_000);
    for (let i = 0; i < 19; i++) await service.say(pkg.sessionId, line);
    const failed = await host.prepare(pkg, service.token);
    assert.equal(failed.ok, false);
    assert.equal(failed.error, 'invalid runtime snapshot: larger than 16 MiB');
    for (const asset of pkg.assets) assert.equal(await exists(cache, asset.id), false);
    assert.deepEqual((await host.progress()).result, { completed: 0, total: 0 });
  });
});
