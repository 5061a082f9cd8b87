// Serving while the published table changes: 32 clients ask for byte ranges of a package's
// assets in a loop while the package is prepared again and released, round after round. Every
// answer must be either 404 or exactly the requested bytes; a torn, stale or mixed answer is
// a failure.
import assert from 'node:assert/strict';
import { unlink } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileFixture } from './lib/file-fixture.mjs';

const clients = 32;
const rounds = 20;

let service;
let host;
let cache;
fileFixture('serving', (made) => ({ service, host, cache } = made), { host: {} });

/** A random request: a range inside the asset, a suffix range, or the whole asset. */
function randomRequest(asset) {
  const pick = Math.random();
  if (pick < 0.1) return { range: null, first: 0, last: asset.size - 1 };
  if (pick < 0.2) {
    const suffix = 1 + Math.floor(Math.random() * 4096);
    return { range: `bytes=-${suffix}`, first: asset.size - suffix, last: asset.size - 1 };
  }
  const first = Math.floor(Math.random() * asset.size);
  const last = Math.min(asset.size - 1, first + Math.floor(Math.random() * 65536));
  return { range: `bytes=${first}-${last}`, first, last };
}

async function client(assets, references, state) {
  while (!state.done) {
    const index = Math.floor(Math.random() * assets.length);
    const asset = assets[index];
    const wanted = randomRequest(asset);
    const headers = wanted.range ? { range: wanted.range } : {};
    const answer = await host.fetchMedia(asset, {
      headers,
      signal: AbortSignal.timeout(15_000),
    });
    const body = Buffer.from(await answer.arrayBuffer());
    const expected = references[index].subarray(wanted.first, wanted.last + 1);
    const what = `${answer.status} for ${wanted.range ?? 'the whole asset'} of ${asset.id}`;
    if (answer.status === 404) {
      state.notFound += 1;
      if (body.toString() !== '404 page not found\n') state.violations.push(`${what}: body`);
    } else if (answer.status === (wanted.range ? 206 : 200)) {
      state.served += 1;
      if (!body.equals(expected)) state.violations.push(`${what}: wrong bytes`);
      const contentRange = answer.headers.get('content-range');
      if (wanted.range && contentRange !== `bytes ${wanted.first}-${wanted.last}/${asset.size}`) {
        state.violations.push(`${what}: content range ${contentRange}`);
      }
    } else {
      state.violations.push(`${what}: ${body.toString().slice(0, 80)}`);
    }
  }
}

test('range answers during repeated preparation and release are 404 or exact', async (t) => {
  const pkg = await service.syntheticPackage({ assetCount: 4, assetSize: 256 * 1024 });
  const references = await Promise.all(pkg.assets.map((a) => service.mediaBytes(pkg.sessionId, a)));
  const first = await host.prepare(pkg, service.token);
  assert.equal(first.ok, true, first.error);

  const state = { done: false, served: 0, notFound: 0, violations: [] };
  const running = Array.from({ length: clients }, () => client(pkg.assets, references, state));
  try {
    for (let round = 0; round < rounds; round++) {
      // Every fourth round one file is downloaded again and renamed into place.
      if (round % 4 === 3) await unlink(path.join(cache, pkg.assets[round % 4].id));
      const prepared = await host.prepare(pkg, service.token);
      assert.equal(prepared.ok, true, prepared.error);
      await sleep(40);
      await host.release();
      await sleep(20);
    }
  } finally {
    state.done = true;
    await Promise.all(running);
  }
  t.diagnostic(`answers: ${state.served} with bytes, ${state.notFound} 404`);
  assert.deepEqual(state.violations.slice(0, 10), []);
  assert.ok(state.served > 0, 'some requests found the package published');
  assert.ok(state.notFound > 0, 'some requests found it released or being prepared');
});
