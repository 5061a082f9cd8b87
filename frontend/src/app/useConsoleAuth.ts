// Root state of the page: configuration check, stored-token check, sign-in and sign-out.
import { useCallback, useEffect, useState } from 'react';
import { getConfigError } from '../lib/config';
import { clearAuthSession, getStoredToken, saveAuthSession, type ConsoleUser } from '../lib/credentials';
import { fetchCurrentUser, requestLogin } from './authApi';

export const MISSING_CREDENTIALS_MESSAGE = '请输入手机号和密码';
export const LOGIN_FAILED_MESSAGE = '登录失败';

export interface ConsoleAuth {
  configError: string;
  checkingAuth: boolean;
  user: ConsoleUser | null;
  error: string;
  submitting: boolean;
  loginWithPassword(phone: string, password: string): Promise<void>;
  logout(): void;
}

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message || LOGIN_FAILED_MESSAGE;
  if (typeof failure === 'string' && failure) return failure;
  return LOGIN_FAILED_MESSAGE;
}

export function useConsoleAuth(): ConsoleAuth {
  const [configError] = useState(getConfigError);
  // Checking only with a usable base URL and a stored token; otherwise the check never starts.
  const [checkingAuth, setCheckingAuth] = useState(() => !configError && getStoredToken() !== null);
  const [user, setUser] = useState<ConsoleUser | null>(null);
  const [error, setError] = useState('');
  const [submitting, setSubmitting] = useState(false);

  useEffect(() => {
    if (configError || !getStoredToken()) return;
    let active = true;
    fetchCurrentUser().then(
      (current) => {
        if (!active) return;
        setUser(current);
        setCheckingAuth(false);
      },
      () => {
        clearAuthSession();
        if (!active) return;
        setUser(null);
        setCheckingAuth(false);
      },
    );
    return () => {
      active = false;
    };
  }, [configError]);

  const loginWithPassword = useCallback(async (phone: string, password: string) => {
    setError('');
    const trimmedPhone = phone.trim();
    if (!trimmedPhone || !password) {
      setError(MISSING_CREDENTIALS_MESSAGE);
      return;
    }
    setSubmitting(true);
    try {
      const session = await requestLogin(trimmedPhone, password);
      saveAuthSession(session);
      setUser(session.user);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setSubmitting(false);
    }
  }, []);

  const logout = useCallback(() => {
    clearAuthSession();
    setUser(null);
    setError('');
  }, []);

  return { configError, checkingAuth, user, error, submitting, loginWithPassword, logout };
}
