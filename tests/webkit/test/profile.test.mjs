// The desktop program's profile on disk after a sign-in, a sign-out and quitting: no file of
// its folders holds the token any more, and every folder is 0700 and every file 0600, those
// of an older profile with wider modes included. WebKit gives a view that WebDriver drives an
// ephemeral profile that never reaches the disk, so that test runs the program as a person
// does, with its own profile folders, and types on its window (xdotool) instead. The shell's
// clearing itself is checked in a driven view.
import assert from 'node:assert/strict';
import { chmod, mkdir, mkdtemp, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startLumaroSession, startService } from '../lib/session.mjs';
import { identifier, key, profileStorage, startSignedIn, waitFor, walk } from '../lib/window.mjs';

let service;
before(async () => {
  service = await startService();
});
after(async () => {
  await service?.stop();
});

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
  const { program, window } = await startSignedIn(home);
  try {
    const stored = await profileStorage(home);
    const storedToken = () => stored('lumaro_console_token');
    const token = await waitFor('the stored token', storedToken);

    // The sidebar's menu button, its three pages, then "退出登录"; pressed again until the
    // token's entry is gone, as the console may not have been there for the first presses.
    await waitFor(
      'the sign-out',
      async () => {
        if ((await storedToken()) === null) return true;
        for (let stop = 0; stop < 5; stop++) await key(window, 'Tab');
        await key(window, 'Return');
        return waitFor('the entry to go', async () => (await storedToken()) === null, 5000).catch(() => false);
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
