// The two sign-in calls of the console.
import { apiRequest, authorizedRequest, jsonBody } from '../lib/apiClient';
import { getStoredToken, type AuthSession, type ConsoleUser } from '../lib/credentials';

export const CURRENT_USER_WITHOUT_TOKEN_MESSAGE = '未登录';

/** Signs in; no Authorization header is sent, even when a token is stored. */
export function requestLogin(phone: string, password: string): Promise<AuthSession> {
  return apiRequest<AuthSession>('/auth/login', {
    method: 'POST',
    body: jsonBody({ phone, password }),
  });
}

export async function fetchCurrentUser(): Promise<ConsoleUser> {
  if (!getStoredToken()) throw new Error(CURRENT_USER_WITHOUT_TOKEN_MESSAGE);
  return authorizedRequest<ConsoleUser>('/auth/me');
}
