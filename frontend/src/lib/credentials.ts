// The two stored sign-in credentials and the check of the configured service address.
import { eraseStorageEntries } from './storageErasure';

export const TOKEN_KEY = 'lumaro_console_token';
export const USER_KEY = 'lumaro_console_user';

export interface ConsoleUser {
  id: number;
  nickname: string;
  phone: string;
}

export interface AuthSession {
  token: string;
  user: ConsoleUser;
}

/** The stored token, or null when none is stored (an empty text counts as none). */
export function getStoredToken(): string | null {
  const token = localStorage.getItem(TOKEN_KEY);
  return token ? token : null;
}

export function saveAuthSession(session: AuthSession): void {
  localStorage.setItem(TOKEN_KEY, session.token);
  localStorage.setItem(USER_KEY, JSON.stringify(session.user));
}

/**
 * Removes both credentials at once; the promise ends when the host has cleared their copy in
 * the web view's profile on disk as well (the page's other entries are kept). It never rejects:
 * without the desktop program there is no such copy.
 */
export function clearAuthSession(): Promise<void> {
  return eraseStorageEntries([TOKEN_KEY, USER_KEY]).catch(() => {});
}
