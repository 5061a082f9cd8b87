import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearAuthSession, TOKEN_KEY, USER_KEY } from './credentials';
import { eraseStorageEntries, type StorageShell } from './storageErasure';

const VOLUME_KEY = 'lumaro_console_volume';
const ROOM_KEY = 'lumaro_console_room';

function seed() {
  localStorage.setItem(TOKEN_KEY, 'secret-token');
  localStorage.setItem(USER_KEY, '{"id":1}');
  localStorage.setItem(VOLUME_KEY, '0.4');
  localStorage.setItem(ROOM_KEY, '7');
}

function storedEntries() {
  return Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)]));
}

afterEach(() => vi.restoreAllMocks());

describe('eraseStorageEntries', () => {
  // How the host's clearing looks from the page: the web view may or may not clear the page's
  // own view of the storage with the profile's files.
  it.each([
    ['the page sees the storage cleared', () => localStorage.clear()],
    ['the page still sees the old entries', () => {}],
  ])('removes the credentials at once and writes every other entry back when %s', async (_, clearView) => {
    seed();
    const setItem = vi.spyOn(localStorage, 'setItem');
    let finish: (() => void) | null = null;
    const shell: StorageShell = {
      clearSiteStorage: () =>
        new Promise<void>((resolve) => {
          finish = () => {
            clearView();
            resolve();
          };
        }),
    };
    const done = eraseStorageEntries([TOKEN_KEY, USER_KEY], async () => shell);
    expect([localStorage.getItem(TOKEN_KEY), localStorage.getItem(USER_KEY)]).toEqual([null, null]);
    await vi.waitFor(() => expect(finish).not.toBeNull());
    expect(setItem).not.toHaveBeenCalled();

    finish!();
    await done;
    expect(storedEntries()).toEqual({ [VOLUME_KEY]: '0.4', [ROOM_KEY]: '7' });
    // Written anew after the clearing, so the profile holds them again.
    expect(setItem.mock.calls.map(([key]) => key).sort()).toEqual([ROOM_KEY, VOLUME_KEY]);
  });

  it('keeps what the page wrote while the host was clearing, over what it read before', async () => {
    seed();
    const shell: StorageShell = {
      async clearSiteStorage() {
        localStorage.clear();
        localStorage.setItem(VOLUME_KEY, '0.9');
        localStorage.setItem('lumaro_console_outbox', '[]');
      },
    };
    await eraseStorageEntries([TOKEN_KEY, USER_KEY], async () => shell);
    expect(storedEntries()).toEqual({ [VOLUME_KEY]: '0.9', [ROOM_KEY]: '7', lumaro_console_outbox: '[]' });
  });

  it.each([
    ['the host refuses', async () => ({ clearSiteStorage: () => Promise.reject(new Error('cannot clear')) })],
    ['there is no host', () => Promise.reject(new Error('host bridge unavailable'))],
  ])('still removes the credentials and keeps the rest when %s, and says so', async (_, importShell) => {
    seed();
    await expect(eraseStorageEntries([TOKEN_KEY, USER_KEY], importShell)).rejects.toThrow();
    expect(storedEntries()).toEqual({ [VOLUME_KEY]: '0.4', [ROOM_KEY]: '7' });
  });
});

describe('clearAuthSession', () => {
  it('resolves without the desktop program, the credentials gone and the rest kept', async () => {
    seed();
    await expect(clearAuthSession()).resolves.toBeUndefined();
    expect(storedEntries()).toEqual({ [VOLUME_KEY]: '0.4', [ROOM_KEY]: '7' });
  });
});
