// Removing entries from local storage for good. The web view keeps a removed entry's bytes in
// its storage files on disk, so the host clears the whole local storage of the profile, and
// every entry the page keeps is written back afterwards.
import { importShellModule } from './shellModule';

export interface StorageShell {
  clearSiteStorage(): Promise<void>;
}

export type StorageShellImporter = () => Promise<StorageShell>;

function entriesExcept(removed: ReadonlySet<string>): Map<string, string> {
  const entries = new Map<string, string>();
  for (let index = 0; index < localStorage.length; index++) {
    const key = localStorage.key(index);
    const value = key === null ? null : localStorage.getItem(key);
    if (key !== null && value !== null && !removed.has(key)) entries.set(key, value);
  }
  return entries;
}

/**
 * Removes `keys` at once, then has the host clear the profile's local storage and writes the
 * other entries back: those read before, updated by any written while the host worked. Each
 * is removed before it is set again, so that it is written anew whether or not the page's own
 * view of the storage was cleared with it. Resolves once the entries are back, also when there
 * is no host (a page outside the desktop program) or the host failed; then rejects with that
 * failure.
 */
export async function eraseStorageEntries(
  keys: readonly string[],
  importShell: StorageShellImporter = importShellModule<StorageShell>,
): Promise<void> {
  const removed = new Set(keys);
  const kept = entriesExcept(removed);
  for (const key of removed) localStorage.removeItem(key);
  try {
    const shell = await importShell();
    await shell.clearSiteStorage();
  } finally {
    for (const [key, value] of entriesExcept(removed)) kept.set(key, value);
    for (const [key, value] of kept) {
      localStorage.removeItem(key);
      localStorage.setItem(key, value);
    }
  }
}
