import { RouterProvider } from '@tanstack/react-router';
import { useEffect, useMemo } from 'react';
import { ConsoleSessionContext } from '../shell/consoleSession';
import { consoleRouter } from '../shell/router';
import type { RouterContext } from '../shell/routerContext';
import { LoginScreen } from './LoginScreen';
import { StatusScreen } from './StatusScreen';
import { useConsoleAuth } from './useConsoleAuth';

export function ConsoleApp() {
  const auth = useConsoleAuth();
  const { user, logout } = auth;
  const session = useMemo<RouterContext | null>(() => (user ? { user, onLogout: logout } : null), [user, logout]);

  // Matches keep the router context they were made with; a new sign-in refreshes them.
  useEffect(() => {
    if (session) void consoleRouter.invalidate();
  }, [session]);

  if (auth.configError) return <StatusScreen message={auth.configError} tone="error" />;
  if (auth.checkingAuth) return <StatusScreen message="正在校验登录状态..." />;
  if (session) {
    return (
      <ConsoleSessionContext.Provider value={session}>
        <RouterProvider router={consoleRouter} context={session} />
      </ConsoleSessionContext.Provider>
    );
  }
  return (
    <LoginScreen
      error={auth.error}
      onLogin={(phone, password) => void auth.loginWithPassword(phone, password)}
      submitting={auth.submitting}
    />
  );
}
