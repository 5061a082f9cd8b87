// Signing in with the form's fields: the check of what was typed, the login request and the
// stored session, with the refusal as a message to show; the outcome goes to the host log.
import { ApiError } from '../lib/apiClient';
import { saveAuthSession, type AuthSession, type ConsoleUser } from '../lib/credentials';
import { recordSignIn, type SignInOutcome } from '../lib/hostBridge';
import { transportFailureMessage } from '../lib/transportFailure';
import { requestLogin } from './authApi';

export const MISSING_CREDENTIALS_MESSAGE = '请输入手机号和密码';
export const LOGIN_FAILED_MESSAGE = '登录失败';

export type SignInResult = { user: ConsoleUser } | { error: string };

/** The text to show for a failure: its message (a failure of the transport in Chinese), or the generic one. */
export function failureText(failure: unknown): string {
  const transport = transportFailureMessage(failure);
  if (transport) return transport;
  if (failure instanceof Error) return failure.message || LOGIN_FAILED_MESSAGE;
  if (typeof failure === 'string' && failure) return failure;
  return LOGIN_FAILED_MESSAGE;
}

/** The phone without surrounding spaces and the password as typed, or null when one is missing. */
export function credentialsOf(phone: string, password: string): { phone: string; password: string } | null {
  const trimmed = phone.trim();
  return trimmed && password ? { phone: trimmed, password } : null;
}

export type SignInReport = (outcome: SignInOutcome, message: string) => void;

/**
 * What the host log keeps of a failed sign-in: the kind and the service's message (with its
 * status and code when it answered); never what was typed, never a token.
 */
export function signInFailureReport(failure: unknown): [SignInOutcome, string] {
  if (failure instanceof ApiError) {
    return ['refused', `HTTP ${failure.status}${failure.code ? ` ${failure.code}` : ''}: ${failure.message}`];
  }
  // fetch rejects with a TypeError when no answer arrives.
  if (failure instanceof TypeError) return ['unreachable', failure.message];
  return ['invalid', failure instanceof Error ? failure.message : String(failure)];
}

/** Asks the service and stores the session it grants. */
export async function signIn(
  credentials: { phone: string; password: string },
  request: (phone: string, password: string) => Promise<AuthSession> = requestLogin,
  report: SignInReport = recordSignIn,
): Promise<SignInResult> {
  try {
    const session = await request(credentials.phone, credentials.password);
    saveAuthSession(session);
    report('success', '');
    return { user: session.user };
  } catch (failure) {
    report(...signInFailureReport(failure));
    return { error: failureText(failure) };
  }
}
