// Small tmpfs mounts for the disk fault tests (root only; the tests skip without them).
import { execFile } from 'node:child_process';
import { mkdtemp, rmdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const isRoot = () => typeof process.getuid === 'function' && process.getuid() === 0;

let probed;
/** Why a tmpfs cannot be mounted here (not root, or mounting refused), or null. */
export function mountProblem() {
  probed ??= (async () => {
    if (!isRoot()) return 'not root: no tmpfs can be mounted';
    const folder = await mkdtemp(path.join(tmpdir(), 'lumaro-mount-probe-'));
    try {
      await run('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', folder]);
      await run('umount', [folder]);
      return null;
    } catch (error) {
      return `mounting a tmpfs is refused here: ${String(error.stderr || error.message).trim()}`;
    } finally {
      await rmdir(folder).catch(() => {});
    }
  })();
  return probed;
}

export async function mountTmpfs(folder, sizeBytes) {
  await run('mount', ['-t', 'tmpfs', '-o', `size=${sizeBytes},mode=0755`, 'tmpfs', folder]);
}

export async function remount(folder, mode) {
  await run('mount', ['-o', `remount,${mode}`, folder]);
}

export async function unmount(folder) {
  await run('umount', [folder]).catch(() => run('umount', ['-l', folder]));
}
