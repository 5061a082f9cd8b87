#!/usr/bin/env node
// Runs the capture benchmark: bundles it with the page's own modules (the bundler of the page's
// tool chain), then measures. Usage:
//   node bench/capture/run.mjs [--seconds 600] [--runs 5]
//   node bench/capture/run.mjs --check      one short run; fails only when the cuts are wrong
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const frontend = resolve(here, '../../frontend');

function parseArgs(argv) {
  const options = { seconds: 600, runs: 5, check: false };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    if (flag === '--check') options.check = true;
    else if (flag === '--seconds' || flag === '--runs') {
      const value = Number(argv[++i]);
      if (!Number.isFinite(value) || value <= 0) throw new Error(`invalid value for ${flag}`);
      options[flag.slice(2)] = value;
    } else throw new Error(`unknown option ${flag}\nusage: run.mjs [--seconds N] [--runs N] [--check]`);
  }
  if (options.check) Object.assign(options, { seconds: 90, runs: 1 });
  return options;
}

const options = parseArgs(process.argv.slice(2));
const require = createRequire(join(frontend, 'package.json'));
const { rolldown } = await import(pathToFileURL(require.resolve('rolldown')).href);

const outDir = mkdtempSync(join(tmpdir(), 'lumaro-capture-bench-'));
try {
  const bundle = await rolldown({ input: join(here, 'capture-bench.ts'), platform: 'node', logLevel: 'warn' });
  await bundle.write({ dir: outDir, format: 'esm', entryFileNames: 'capture-bench.mjs' });
  await bundle.close();
  const { runCaptureBench } = await import(pathToFileURL(join(outDir, 'capture-bench.mjs')).href);
  const { lines, correct } = await runCaptureBench(options);
  for (const line of lines) console.log(line);
  process.exitCode = correct ? 0 : 1;
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
