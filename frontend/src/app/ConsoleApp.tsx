import { lazy, Suspense, useEffect, useMemo } from 'react';
import type { RouterContext } from '../shell/routerContext';
import { API_BASE_URL } from '../lib/config';
import { LoginScreen } from './LoginScreen';
import { accountHintFor } from './standInAccount';
import { StatusScreen } from './StatusScreen';
import { useConsoleAuth } from './useConsoleAuth';

const loadSignedInConsole = () => import('./SignedInConsole');
const SignedInConsole = lazy(loadSignedInConsole);

export function ConsoleApp() {
  const auth = useConsoleAuth();
  const { user, logout } = auth;
  const session = useMemo<RouterContext | null>(() => (user ? { user, onLogout: logout } : null), [user, logout]);

  // The routed console loads while the host reads the sign-in form (or the stored token is
  // checked), so that signing in does not wait for it.
  useEffect(() => {
    void loadSignedInConsole();
  }, []);

  if (auth.configError) return <StatusScreen message={auth.configError} tone="error" />;
  if (auth.checkingAuth) return <StatusScreen message="正在校验登录状态..." />;
  if (session) {
    return (
      <Suspense fallback={null}>
        <SignedInConsole session={session} />
      </Suspense>
    );
  }
  return (
    <LoginScreen
      accountHint={accountHintFor(API_BASE_URL)}
      error={auth.error}
      onLogin={(phone, password) => void auth.loginWithPassword(phone, password)}
      submitting={auth.submitting}
    />
  );
}
