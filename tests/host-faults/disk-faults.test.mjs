// Disk faults under lumaro-devshell's media cache: a folder that fills up mid-download, a
// read-only folder, and a directory standing under an asset's name. Each must fail the
// preparation with the file-system error and leave no ".download-" file and no asset file
// that is not valid.
import assert from 'node:assert/strict';
import { chmod, mkdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { exists, inspectCache } from './lib/cache.mjs';
import { startHost } from './lib/host.mjs';
import { isRoot, mountProblem, mountTmpfs, remount, unmount } from './lib/mounts.mjs';
import { fileFixture } from './lib/file-fixture.mjs';
import { mediaRoute } from './lib/service.mjs';

let service;
let work;
fileFixture('disk-faults', (made) => ({ service, work } = made));

/** A devshell over its own cache folder below `parent`; stopped when the test ends. */
async function hostIn(t, parent) {
  const cache = path.join(parent, 'media');
  const host = await startHost({ cache, serviceOrigin: service.origin });
  t.after(() => host.stop());
  return { host, cache };
}

async function expectIntact(cache, { valid = [], absent = [] }) {
  const report = await inspectCache(cache);
  assert.deepEqual(report.leftovers, [], 'no .download- file is left');
  assert.deepEqual(report.invalid, [], 'no invalid file under an asset name');
  for (const asset of valid) assert.ok(report.valid.includes(asset.id), `${asset.id} stays valid`);
  for (const asset of absent) assert.equal(await exists(cache, asset.id), false);
}

test('a cache folder that fills up mid-download', async (t) => {
  const problem = await mountProblem();
  if (problem) return t.skip(problem);
  const mount = path.join(work, 'full');
  await mkdir(mount);
  // 1 MiB: the first asset of 600 KiB fits, the second runs out of space half-way.
  await mountTmpfs(mount, 1024 * 1024);
  t.after(() => unmount(mount));
  const { host, cache } = await hostIn(t, mount);
  const pkg = await service.syntheticPackage({ assetCount: 2, assetSize: 600 * 1024 });

  const failed = await host.prepare(pkg, service.token);
  assert.equal(failed.ok, false);
  assert.match(failed.error, /^write .*\/\.download-[^ ]*: no space left on device$/);
  await expectIntact(cache, { valid: [pkg.assets[0]], absent: [pkg.assets[1]] });
  assert.equal((await host.fetchMedia(pkg.assets[0])).status, 404);
});

test('a read-only cache folder', async (t) => {
  // Root ignores permission bits, so as root the folder is made read-only by its mount.
  const root = isRoot();
  if (root) {
    const problem = await mountProblem();
    if (problem) return t.skip(`root ignores permission bits, and ${problem}`);
  }
  const parent = path.join(work, 'readonly');
  await mkdir(parent);
  if (root) {
    await mountTmpfs(parent, 8 * 1024 * 1024);
    t.after(() => unmount(parent));
  }
  const { host, cache } = await hostIn(t, parent);
  const pkg = await service.syntheticPackage({ assetCount: 2, assetSize: 64 * 1024 });
  // The first asset is cached while the folder is writable (the second fails on purpose).
  await service.addFault({
    kind: 'status',
    status: 500,
    route: mediaRoute(pkg.sessionId, pkg.assets[1]),
  });
  assert.equal((await host.prepare(pkg, service.token)).ok, false);

  if (root) await remount(parent, 'ro');
  else await chmod(cache, 0o500);
  let failed;
  try {
    failed = await host.prepare(pkg, service.token);
  } finally {
    if (root) await remount(parent, 'rw');
    else await chmod(cache, 0o700);
  }
  assert.equal(failed.ok, false);
  assert.match(
    failed.error,
    /^create temporary file in .*\/media: (read-only file system|permission denied)$/,
  );
  // The cached asset was verified and counted before the write failed.
  assert.deepEqual((await host.progress()).result, { completed: 1, total: 2 });
  await expectIntact(cache, { valid: [pkg.assets[0]], absent: [pkg.assets[1]] });

  const again = await host.prepare(pkg, service.token);
  assert.equal(again.ok, true, again.error);
  await expectIntact(cache, { valid: pkg.assets });
});

test('a directory standing under an asset name', async (t) => {
  const parent = path.join(work, 'squatted');
  await mkdir(parent);
  const { host, cache } = await hostIn(t, parent);
  const pkg = await service.syntheticPackage({ assetCount: 3, assetSize: 64 * 1024 });
  const [first, squatted, last] = pkg.assets;
  await mkdir(path.join(cache, squatted.id));

  const failed = await host.prepare(pkg, service.token);
  assert.equal(failed.ok, false);
  assert.match(
    failed.error,
    new RegExp(`^rename .*/\\.download-[^ ]* .*/${squatted.id}: (is a directory|file exists)$`),
  );
  assert.ok((await stat(path.join(cache, squatted.id))).isDirectory(), 'the host deletes nothing');
  const report = await inspectCache(cache);
  assert.deepEqual(report.leftovers, []);
  assert.deepEqual(report.invalid, [squatted.id]);
  assert.ok(report.valid.includes(first.id));
  assert.equal(await exists(cache, last.id), false);
  assert.equal((await host.fetchMedia(first)).status, 404, 'nothing is published');
});
