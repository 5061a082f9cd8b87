// A venue calls for support: after a refused and a good sign-in and a prepared session, the host
// exports the diagnostics from the settings page; the archive holds the host log with the page's
// session events, and not the signed-in session's token anywhere.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { ADMIN_PHONE } from './support/devApi';
import { expect, signIn, test } from './support/fixtures';
import { enterRoom, prepareGame } from './room/roomSupport';

const ROOM_ID = 3;
const ROOM = 'A03 青石厅';

/** Every file of the archive, unpacked by the system's tar, by its name inside the archive. */
function unpack(archive: string): Map<string, string> {
  const into = mkdtempSync(join(tmpdir(), 'lumaro-e2e-diagnostics-'));
  try {
    execFileSync('tar', ['-xzf', archive, '-C', into]);
    const files = new Map<string, string>();
    const walk = (dir: string, prefix: string) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const path = join(dir, entry.name);
        if (entry.isDirectory()) walk(path, `${prefix}${entry.name}/`);
        else files.set(`${prefix}${entry.name}`, readFileSync(path, 'utf8'));
      }
    };
    walk(into, '');
    return files;
  } finally {
    rmSync(into, { recursive: true, force: true });
  }
}

test('the exported diagnostics hold the session but never its token', async ({ page, pageUrl, devApi }) => {
  test.setTimeout(120_000);
  const downloads = process.env.LUMARO_E2E_DOWNLOAD_DIR ?? '';
  expect(downloads, 'the shell is started with a download folder').not.toBe('');

  await page.goto(pageUrl);
  await page.getByPlaceholder('默认管理员手机号').fill(ADMIN_PHONE);
  await page.getByPlaceholder('默认管理员密码').fill('not-the-password');
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByRole('alert')).not.toBeEmpty();
  await signIn(page);
  const token = await page.evaluate(() => localStorage.getItem('lumaro_console_token'));
  expect(token?.length ?? 0).toBeGreaterThan(8);

  await enterRoom(page, ROOM);
  const sessionId = await prepareGame(page, devApi, ROOM_ID);
  await page.getByRole('navigation').getByRole('link', { name: '系统设置' }).click();
  // Leaving the room sends its event log to the host; the export comes once the host has it.
  const hostLog = join(process.env.LUMARO_E2E_STATE_DIR ?? '', 'host.log');
  await expect.poll(() => readFileSync(hostLog, 'utf8')).toContain(` session ${sessionId}: `);
  await page.getByRole('button', { name: '导出诊断信息' }).click();
  const saved = page.getByRole('status').filter({ hasText: '诊断文件已保存到' });
  await expect(saved).toBeVisible();
  const path = ((await saved.textContent()) ?? '').replace('诊断文件已保存到 ', '');
  expect(path.startsWith(`${downloads}/lumaro-diagnostics-`)).toBe(true);
  expect(statSync(path).mode & 0o777).toBe(0o600);

  const opened = (await (await page.request.get(`${pageUrl}/__shell/opened`)).json()) as string[];
  expect(opened.at(-1)).toBe(`file://${downloads}`);

  const files = unpack(path);
  const folder = basename(path, '.tar.gz');
  const log = files.get(`${folder}/host.log`) ?? '';
  expect(log).toMatch(/ sign-in: refused: HTTP 4\d\d /);
  expect(log).toContain(' sign-in: success\n');
  expect(log).toContain(` preparation: session ${sessionId} ready in `);
  expect(log).toMatch(new RegExp(` session ${sessionId}: \\d\\d:\\d\\d:\\d\\d notice: 播放设备和本场固定录音已准备`));
  expect(files.get(`${folder}/about.txt`)).toMatch(/^page: \d+\.\d+\.\d+$/m);
  expect(files.get(`${folder}/machine.txt`)).toMatch(/^processors: \d+$/m);
  for (const [name, content] of files) expect(content.includes(token ?? ''), `token in ${name}`).toBe(false);
});
