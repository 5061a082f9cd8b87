// Builds the bundle into a temporary folder and checks its shape: the main script within its
// byte budget, and each page in a lazily loaded chunk of its own.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const MAIN_CHUNK_BUDGET = 279_140;
const PAGE_CHUNKS = ['routes', 'rooms', 'scripts', 'tablets', 'app-releases', 'settings', 'room-entry._roomId'];

const outDir = mkdtempSync(join(tmpdir(), 'lumaro-bundle-'));
try {
  execFileSync('npx', ['vite', 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    stdio: 'inherit',
  });
  const assets = readdirSync(join(outDir, 'assets'));
  const index = readFileSync(join(outDir, 'index.html'), 'utf8');
  const mainName = /src="\/assets\/(index-[^"]+\.js)"/.exec(index)?.[1];
  const failures = [];
  if (!mainName) failures.push('index.html loads no main script');
  const mainSize = mainName ? statSync(join(outDir, 'assets', mainName)).size : 0;
  if (mainSize > MAIN_CHUNK_BUDGET) failures.push(`main script ${mainSize} bytes > ${MAIN_CHUNK_BUDGET}`);
  for (const page of PAGE_CHUNKS) {
    const chunk = assets.find((name) => name.startsWith(`${page}-`) && name.endsWith('.js'));
    if (!chunk) failures.push(`no lazy chunk for page ${page}`);
    else if (index.includes(chunk)) failures.push(`page chunk ${chunk} is loaded up front`);
  }
  for (const name of assets.sort())
    console.log(`${String(statSync(join(outDir, 'assets', name)).size).padStart(8)}  ${name}`);
  if (failures.length > 0) {
    console.error(failures.join('\n'));
    process.exit(1);
  }
  console.log(`bundle: main script ${mainSize} bytes (budget ${MAIN_CHUNK_BUDGET}), ${PAGE_CHUNKS.length} page chunks`);
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
