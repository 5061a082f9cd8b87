// The desktop program's profile on disk after a sign-in, a sign-out and quitting: no file of
// its folders holds the token any more, and every folder is 0700 and every file 0600, those
// of an older profile with wider modes included. WebKit gives a view that WebDriver drives an
// ephemeral profile that never reaches the disk, so that test runs the program as a person
// does, with its own profile folders, and types on its window (xdotool) instead. The shell's
// clearing itself is checked in a driven view.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmod, lstat, mkdir, mkdtemp, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { adminPassword, adminPhone } from '../lib/page.mjs';
import { lumaroBinary, pageTitle, startLumaroSession, startService } from '../lib/session.mjs';

const run = promisify(execFile);
const identifier = 'com.lumaro.hostdesk';
const limitMs = 30000;

let service;
before(async () => {
  service = await startService();
});
after(async () => {
  await service?.stop();
});

async function waitFor(what, check, ms = limitMs) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited ${ms} ms for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

async function walk(root) {
  const entries = [];
  const visit = async (folder) => {
    for (const name of await readdir(folder).catch(() => [])) {
      const file = path.join(folder, name);
      const info = await lstat(file);
      entries.push({ file, info });
      if (info.isDirectory()) await visit(file);
    }
  };
  const info = await lstat(root).catch(() => null);
  if (info) {
    entries.push({ file: root, info });
    if (info.isDirectory()) await visit(root);
  }
  return entries;
}

// The local-storage database of the page's origin, once the web view has made it.
async function storageDatabase(dataHome) {
  const entries = await walk(path.join(dataHome, identifier, 'storage'));
  return entries.find(({ file }) => path.basename(file) === 'localstorage.sqlite3')?.file;
}

// The stored token as the database holds it now, or null (no database, or no such entry).
async function storedToken(database) {
  const query = "select hex(value) from ItemTable where key = 'lumaro_console_token'";
  try {
    const { stdout } = await run('sqlite3', ['-readonly', database, query]);
    const hex = stdout.trim();
    return hex ? Buffer.from(hex, 'hex').toString('utf16le') : null;
  } catch {
    return null;
  }
}

async function key(window, ...keys) {
  await run('xdotool', ['key', '--window', window, ...keys]);
}
async function type(window, text) {
  await run('xdotool', ['type', '--window', window, text]);
}

async function windowId() {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${pageTitle}$`]).catch(() => ({
    stdout: '',
  }));
  return stdout.trim().split('\n')[0] || null;
}

// Unique colours in the window: a page that has not painted yet shows its background only.
async function windowColours(window, scratch) {
  const shot = path.join(scratch, 'window.png');
  try {
    await run('import', ['-window', window, shot]);
    const { stdout } = await run('convert', [shot, '-format', '%k', 'info:']);
    return Number(stdout.trim());
  } catch {
    return 0;
  }
}

function startProgram(home) {
  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_STATE_HOME: path.join(home, 'state'),
  };
  const child = spawn(lumaroBinary(), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors = (errors + chunk).slice(-4000)));
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  return { child, exited, errors: () => errors };
}

// An older version's profile: folders 0755 and files 0644.
async function seedWideProfile(home) {
  const folder = path.join(home, 'data', identifier, 'storage');
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, 'left-over'), 'x');
  for (const [file, mode] of [
    [path.join(home, 'data', identifier), 0o755],
    [folder, 0o755],
    [path.join(folder, 'left-over'), 0o644],
  ]) {
    await chmod(file, mode);
  }
}

test('after sign-in, sign-out and quit the profile holds no token and is private', async () => {
  const home = await mkdtemp(path.join(process.env.LUMARO_TEST_HOME ?? '/tmp', 'profile-'));
  await seedWideProfile(home);
  const program = startProgram(home);
  try {
    const window = await waitFor('the window', windowId);
    await waitFor('the login screen to paint', async () => (await windowColours(window, home)) > 8);

    // The login form's fields are the page's first two stops.
    await key(window, 'Tab');
    await type(window, adminPhone);
    await key(window, 'Tab');
    await type(window, adminPassword);
    await key(window, 'Return');
    const database = await waitFor('the stored database', () => storageDatabase(path.join(home, 'data')));
    const token = await waitFor('the stored token', () => storedToken(database));

    // The sidebar's menu button, its three pages, then "退出登录"; pressed again until the
    // token's entry is gone, as the console may not have been there for the first presses.
    await waitFor(
      'the sign-out',
      async () => {
        if ((await storedToken(database)) === null) return true;
        for (let stop = 0; stop < 5; stop++) await key(window, 'Tab');
        await key(window, 'Return');
        return waitFor('the entry to go', async () => (await storedToken(database)) === null, 5000).catch(() => false);
      },
      60000,
    );
    program.child.kill('SIGTERM');
    assert.equal(await program.exited, 0, program.errors());

    const forms = [Buffer.from(token, 'utf8'), Buffer.from(token, 'utf16le'), Buffer.from(token, 'utf16le').swap16()];
    const holding = [];
    const wide = [];
    for (const root of [path.join(home, 'data'), path.join(home, 'cache'), path.join(home, 'state')]) {
      for (const { file, info } of await walk(root)) {
        if (info.isFile()) {
          const bytes = await readFile(file);
          if (forms.some((form) => bytes.includes(form))) holding.push(path.relative(home, file));
        }
        const own = path.relative(root, file).split(path.sep)[0];
        if (own !== identifier && own !== 'lumaro') continue;
        const mode = info.mode & 0o777;
        if ((info.isDirectory() && mode !== 0o700) || (info.isFile() && mode !== 0o600)) {
          wide.push(`${mode.toString(8)} ${path.relative(home, file)}`);
        }
      }
    }
    // Files still holding the signed-out token; folders not 0700 and files not 0600.
    assert.deepEqual({ holding, wide }, { holding: [], wide: [] });
  } finally {
    program.child.kill('SIGKILL');
  }
});

test("the runtime module's clearSiteStorage empties the page's local storage", async () => {
  const session = await startLumaroSession();
  try {
    await session.driver.get(session.url('/'));
    const answer = await session.driver.executeAsyncScript(`const done = arguments[0];
      localStorage.setItem('lumaro_console_volume', '0.5');
      import('/__shell/runtime.js')
        .then((shell) => shell.clearSiteStorage())
        .then((value) => done({ value: value ?? 'undefined', left: localStorage.length }), (error) => done({ error: error.message }));`);
    assert.deepEqual(answer, { value: 'undefined', left: 0 });
    await session.driver.navigate().refresh();
    assert.equal(await session.driver.executeScript('return localStorage.length;'), 0);
  } finally {
    await session.stop();
  }
});
