// Small tmpfs mounts for the disk fault tests (root only; the tests skip without them).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Why mounting is not possible here, or null when it is. */
export function mountUnavailable() {
  if (typeof process.getuid !== 'function' || process.getuid() !== 0) {
    return 'needs root to mount a small tmpfs';
  }
  return null;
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
