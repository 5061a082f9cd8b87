// Signing in with the form's fields: the check of what was typed, the login request and the
// stored session, with the refusal as a message to show.
import { saveAuthSession, type AuthSession, type ConsoleUser } from '../lib/credentials';
import { requestLogin } from './authApi';

export const MISSING_CREDENTIALS_MESSAGE = '请输入手机号和密码';
export const LOGIN_FAILED_MESSAGE = '登录失败';

export type SignInResult = { user: ConsoleUser } | { error: string };

/** The text to show for a failure: its message, or the generic one. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message || LOGIN_FAILED_MESSAGE;
  if (typeof failure === 'string' && failure) return failure;
  return LOGIN_FAILED_MESSAGE;
}

/** The phone without surrounding spaces and the password as typed, or null when one is missing. */
export function credentialsOf(phone: string, password: string): { phone: string; password: string } | null {
  const trimmed = phone.trim();
  return trimmed && password ? { phone: trimmed, password } : null;
}

/** Asks the service and stores the session it grants. */
export async function signIn(
  credentials: { phone: string; password: string },
  request: (phone: string, password: string) => Promise<AuthSession> = requestLogin,
): Promise<SignInResult> {
  try {
    const session = await request(credentials.phone, credentials.password);
    saveAuthSession(session);
    return { user: session.user };
  } catch (failure) {
    return { error: failureText(failure) };
  }
}
