// Crash injection: lumaro-devshell is killed with SIGKILL at random moments while it prepares a
// multi-asset package into an empty cache. After each kill every file under an asset name in
// the cache must verify (its SHA-256 is its name), and a new devshell over the same cache must
// complete the preparation. Prints one line per trial, then the counts.
//   node tests/host-faults/crash-injection.mjs [--trials N]
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { inspectCache } from './lib/cache.mjs';
import { startHost } from './lib/host.mjs';
import { startService } from './lib/service.mjs';

function trialsOption() {
  const at = process.argv.indexOf('--trials');
  const trials = at < 0 ? 20 : Number(process.argv[at + 1]);
  if (!Number.isInteger(trials) || trials < 1)
    throw new Error('--trials must be a positive integer');
  return trials;
}

// Two ways of downloading, so that the kills land both inside slow bodies and around the
// flush and rename of fast ones.
const modes = [
  { name: 'trickled', fault: { kind: 'trickle', chunkBytes: 128 * 1024, intervalMs: 15 } },
  { name: 'full speed', fault: null },
];

async function timedPreparation(service, work, pkg, mode) {
  const cache = await mkdtemp(path.join(work, 'calibrate-'));
  const host = await startHost({ cache: path.join(cache, 'media'), serviceOrigin: service.origin });
  if (mode.fault)
    await service.addFault({
      ...mode.fault,
      route: '/admin/game-sessions/*/documents/*/media/*',
      untilCleared: true,
    });
  const started = performance.now();
  const prepared = await host.prepare(pkg, service.token);
  const elapsed = performance.now() - started;
  await service.clearFaults();
  await host.stop();
  await rm(cache, { recursive: true, force: true });
  if (!prepared.ok) throw new Error(`calibration failed: ${prepared.error}`);
  return elapsed;
}

async function main() {
  const trials = trialsOption();
  const work = await mkdtemp(path.join(tmpdir(), 'lumaro-crash-'));
  const service = await startService();
  let violations = 0;
  try {
    const pkg = await service.syntheticPackage({
      assetCount: 8,
      assetSize: 1024 * 1024,
      documents: 2,
    });
    for (const mode of modes) mode.durationMs = await timedPreparation(service, work, pkg, mode);
    console.log(
      `package: ${pkg.assets.length} assets of 1 MiB; preparation ${modes
        .map((m) => `${m.name} ${m.durationMs.toFixed(0)} ms`)
        .join(', ')}`,
    );

    for (let trial = 1; trial <= trials; trial++) {
      const mode = modes[trial % modes.length];
      const folder = await mkdtemp(path.join(work, 'trial-'));
      const cache = path.join(folder, 'media');
      const problems = [];
      if (mode.fault)
        await service.addFault({
          ...mode.fault,
          route: '/admin/game-sessions/*/documents/*/media/*',
          untilCleared: true,
        });
      const host = await startHost({ cache, serviceOrigin: service.origin });
      const delay = Math.random() * mode.durationMs * 1.1;
      const pending = host.prepare(pkg, service.token).catch(() => null);
      await sleep(delay);
      await host.kill9();
      await pending;
      await service.clearFaults();

      const afterKill = await inspectCache(cache);
      if (afterKill.invalid.length > 0)
        problems.push(`invalid after kill: ${afterKill.invalid.join(', ')}`);
      if (afterKill.other.length > 0)
        problems.push(`unexpected entries: ${afterKill.other.join(', ')}`);

      const next = await startHost({ cache, serviceOrigin: service.origin });
      const prepared = await next.prepare(pkg, service.token);
      await next.stop();
      if (!prepared.ok) problems.push(`next preparation failed: ${prepared.error}`);
      const healed = await inspectCache(cache);
      const missing = pkg.assets.filter((a) => !healed.valid.includes(a.id));
      if (missing.length > 0)
        problems.push(`${missing.length} assets not valid after the next preparation`);
      if (healed.invalid.length > 0)
        problems.push(`invalid after the next preparation: ${healed.invalid.join(', ')}`);

      console.log(
        `trial ${trial}: ${mode.name}, killed after ${delay.toFixed(0)} ms with ${afterKill.valid.length} of ${pkg.assets.length} assets cached` +
          ` and ${afterKill.leftovers.length} .download- file(s) left; ${problems.length === 0 ? 'next preparation ok' : `VIOLATION: ${problems.join('; ')}`}`,
      );
      if (problems.length > 0) violations += 1;
      await rm(folder, { recursive: true, force: true });
    }
  } finally {
    await service.stop();
    await rm(work, { recursive: true, force: true });
  }
  console.log(`crash injection: trials ${trials}, violations ${violations}`);
  process.exitCode = violations === 0 ? 0 : 1;
}

await main();
