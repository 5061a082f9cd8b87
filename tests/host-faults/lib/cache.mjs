// Checks of the media cache folder: every file under an asset-id name must hold exactly the
// bytes of that id, and downloads must leave no ".download-" file behind.
import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { lstat, readdir, stat } from 'node:fs/promises';
import path from 'node:path';

const assetName = /^[a-f0-9]{64}$/;

async function sha256(file) {
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest('hex');
}

/**
 * Looks at every entry of the cache folder.
 * @returns {Promise<{ valid: string[], invalid: string[], leftovers: string[], other: string[] }>}
 *   valid: asset names whose content hashes to the name; invalid: asset names that do not
 *   (or are not regular files); leftovers: ".download-" files; other: anything else.
 */
export async function inspectCache(folder) {
  const report = { valid: [], invalid: [], leftovers: [], other: [] };
  for (const name of (await readdir(folder)).sort()) {
    const file = path.join(folder, name);
    if (name.startsWith('.download-')) {
      report.leftovers.push(name);
    } else if (assetName.test(name)) {
      const info = await stat(file).catch(() => null);
      const ok = info !== null && info.isFile() && (await sha256(file)) === name;
      (ok ? report.valid : report.invalid).push(name);
    } else {
      report.other.push(name);
    }
  }
  return report;
}

/** True when an entry of that name exists (a file, a directory or anything else). */
export async function exists(folder, name) {
  return (await lstat(path.join(folder, name)).catch(() => null)) !== null;
}
