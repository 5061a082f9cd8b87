// Builds the bundle into a temporary folder and checks its shape: the main script within its
// byte budget, no React in what index.html loads up front (the sign-in form is plain DOM and the
// React console loads behind it), each page in a lazily loaded chunk of its own, and neither the
// test hook (the router on the window) nor the local stand-in's account in a build for a remote
// service, while a test build for the stand-in (VITE_LUMARO_TEST_HOOKS=1,
// VITE_LUMARO_STAND_IN_HINT=1) carries both. The document is declared Simplified Chinese: the
// web view picks the glyphs of Han characters by it (with "en", the Japanese forms).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const MAIN_CHUNK_BUDGET = 279_140;
const PAGE_CHUNKS = ['routes', 'rooms', 'scripts', 'tablets', 'app-releases', 'settings', 'room-entry._roomId'];
const TEST_HOOK = '__lumaroRouter';
const STAND_IN_PASSWORD = 'lumaro-dev';
// The key of React's element type, in React's core and so in every chunk that renders with it.
const REACT_MARK = 'react.transitional.element';
const DOCUMENT_LANGUAGE = '<html lang="zh-CN">';

function build(outDir, forTests) {
  execFileSync('npx', ['vite', 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    stdio: 'inherit',
    env: {
      ...process.env,
      VITE_API_BASE_URL: forTests ? 'http://127.0.0.1:8790' : 'https://service.example.test',
      VITE_LUMARO_TEST_HOOKS: forTests ? '1' : '0',
      VITE_LUMARO_STAND_IN_HINT: forTests ? '1' : '0',
    },
  });
}

// Names of the script files of a built bundle that mention `text`.
function scriptsHolding(outDir, text) {
  return readdirSync(join(outDir, 'assets')).filter(
    (name) => name.endsWith('.js') && readFileSync(join(outDir, 'assets', name), 'utf8').includes(text),
  );
}

const outDir = mkdtempSync(join(tmpdir(), 'lumaro-bundle-'));
const testDir = mkdtempSync(join(tmpdir(), 'lumaro-bundle-test-'));
try {
  build(outDir, false);
  const assets = readdirSync(join(outDir, 'assets'));
  const index = readFileSync(join(outDir, 'index.html'), 'utf8');
  const mainName = /src="\/assets\/(index-[^"]+\.js)"/.exec(index)?.[1];
  const failures = [];
  if (!mainName) failures.push('index.html loads no main script');
  if (!index.includes(DOCUMENT_LANGUAGE)) failures.push(`index.html does not declare ${DOCUMENT_LANGUAGE}`);
  const mainSize = mainName ? statSync(join(outDir, 'assets', mainName)).size : 0;
  if (mainSize > MAIN_CHUNK_BUDGET) failures.push(`main script ${mainSize} bytes > ${MAIN_CHUNK_BUDGET}`);
  const upFront = [...index.matchAll(/(?:src|href)="\/assets\/([^"]+\.js)"/g)].map((m) => m[1]);
  const withReact = upFront.filter((name) => readFileSync(join(outDir, 'assets', name), 'utf8').includes(REACT_MARK));
  if (withReact.length > 0) failures.push(`React is loaded up front, in ${withReact.join(', ')}`);
  if (scriptsHolding(outDir, REACT_MARK).length === 0) failures.push(`no chunk holds React (${REACT_MARK})`);
  for (const page of PAGE_CHUNKS) {
    const chunk = assets.find((name) => name.startsWith(`${page}-`) && name.endsWith('.js'));
    if (!chunk) failures.push(`no lazy chunk for page ${page}`);
    else if (index.includes(chunk)) failures.push(`page chunk ${chunk} is loaded up front`);
  }
  build(testDir, true);
  for (const [text, what] of [
    [TEST_HOOK, 'the router test hook'],
    [STAND_IN_PASSWORD, "the stand-in's account"],
  ]) {
    const holding = scriptsHolding(outDir, text);
    if (holding.length > 0) failures.push(`the shipped bundle holds ${what} (${text}) in ${holding.join(', ')}`);
    if (scriptsHolding(testDir, text).length === 0) failures.push(`a test build for the stand-in lacks ${what}`);
  }
  for (const name of assets.sort())
    console.log(`${String(statSync(join(outDir, 'assets', name)).size).padStart(8)}  ${name}`);
  if (failures.length > 0) {
    console.error(failures.join('\n'));
    process.exit(1);
  }
  console.log(
    `bundle: main script ${mainSize} bytes (budget ${MAIN_CHUNK_BUDGET}), zh-CN, no React up front, ` +
      `${PAGE_CHUNKS.length} page chunks, ` +
      `no test hook and no stand-in account (a test build for the stand-in has both)`,
  );
} finally {
  rmSync(outDir, { recursive: true, force: true });
  rmSync(testDir, { recursive: true, force: true });
}
