// Running the desktop program as a person does, without WebDriver (WebKit gives a driven view
// an ephemeral profile that never reaches the disk): the program on XDG folders of the test's
// own, keys typed on its window with xdotool, the X screen and the profile's local storage read
// to know when the next step can go. Run the tests through run.sh (Xvfb, private D-Bus session).
import { execFile, spawn } from 'node:child_process';
import { lstat, readdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { adminPassword, adminPhone } from './page.mjs';
import { lumaroBinary, pageTitle } from './session.mjs';

export const run = promisify(execFile);
export const identifier = 'com.lumaro.hostdesk';
export const limitMs = 30000;

/** Polls check() every 200 ms until it answers something truthy; fails after ms with `what`. */
export async function waitFor(what, check, ms = limitMs) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited ${ms} ms for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** Every file and folder under root (itself included) with its lstat. */
export async function walk(root) {
  const entries = [];
  const visit = async (folder) => {
    for (const name of await readdir(folder).catch(() => [])) {
      const file = path.join(folder, name);
      const info = await lstat(file).catch(() => null);
      if (!info) continue;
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

/** The local-storage database of the page's origin, once the web view has made it. */
export async function storageDatabase(dataHome) {
  const entries = await walk(path.join(dataHome, identifier, 'storage'));
  return entries.find(({ file }) => path.basename(file) === 'localstorage.sqlite3')?.file;
}

/** The value of a local-storage entry as the database on disk holds it now, or null. */
export async function storedValue(database, key) {
  const query = `select hex(value) from ItemTable where key = '${key.replaceAll("'", "''")}'`;
  try {
    const { stdout } = await run('sqlite3', ['-readonly', database, query]);
    const hex = stdout.trim();
    return hex ? Buffer.from(hex, 'hex').toString('utf16le') : null;
  } catch {
    return null;
  }
}

export async function key(window, ...keys) {
  await run('xdotool', ['key', '--window', window, ...keys]);
}
export async function type(window, text) {
  await run('xdotool', ['type', '--window', window, text]);
}

/** The program's window once it is shown, or null. */
export async function windowId() {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${pageTitle}$`]).catch(() => ({
    stdout: '',
  }));
  return stdout.trim().split('\n')[0] || null;
}

/** The window's picture as a PNG file in scratch, or null when it cannot be taken. */
export async function windowShot(window, scratch, name = 'window.png') {
  const shot = path.join(scratch, name);
  try {
    await run('import', ['-window', window, shot]);
    return shot;
  } catch {
    return null;
  }
}

/** Unique colours in the window: a page that has not painted yet shows its background only. */
export async function windowColours(window, scratch) {
  const shot = await windowShot(window, scratch);
  if (!shot) return 0;
  const { stdout } = await run('convert', [shot, '-format', '%k', 'info:']).catch(() => ({ stdout: '0' }));
  return Number(stdout.trim());
}

/** How many pixels of the window (or of its part `crop`, WxH+X+Y) have the colour `hex` (rrggbb). */
export async function colourPixels(window, scratch, hex, crop = null) {
  const shot = await windowShot(window, scratch);
  if (!shot) return 0;
  const { stdout } = await run('convert', [
    shot,
    ...(crop ? ['-crop', crop, '+repage'] : []),
    '-fill',
    'black',
    '+opaque',
    `#${hex}`,
    '-fill',
    'white',
    '-opaque',
    `#${hex}`,
    '-format',
    '%[fx:mean*w*h]',
    'info:',
  ]).catch(() => ({ stdout: '0' }));
  return Math.round(Number(stdout.trim()));
}

/** The XDG folders of a profile kept under home. */
export function profileEnvironment(home) {
  return {
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_STATE_HOME: path.join(home, 'state'),
  };
}

/** Starts the program on the profile under home; answers { child, exited, errors() }. */
export function startProgram(home) {
  const env = { ...process.env, ...profileEnvironment(home) };
  const child = spawn(lumaroBinary(), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors = (errors + chunk).slice(-4000)));
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  return { child, exited, errors: () => errors };
}

/**
 * Starts the program on the profile under home and, once its login screen has painted, signs in
 * as the admin with keys (the login fields are the page's first two stops). Answers { program,
 * window }; a program that does not get that far is killed.
 */
export async function startSignedIn(home) {
  const program = startProgram(home);
  try {
    const window = await waitFor('the window', windowId);
    await waitFor('the login screen to paint', async () => (await windowColours(window, home)) > 8);
    await key(window, 'Tab');
    await type(window, adminPhone);
    await key(window, 'Tab');
    await type(window, adminPassword);
    await key(window, 'Return');
    return { program, window };
  } catch (error) {
    program.child.kill('SIGKILL');
    throw error;
  }
}

/**
 * Waits until the web view has made the local-storage database of the profile under home;
 * answers a reader of its entries (a key's value as the disk holds it now, or null).
 */
export async function profileStorage(home) {
  const database = await waitFor('the stored database', () => storageDatabase(path.join(home, 'data')));
  return (key) => storedValue(database, key);
}
