import { RouterProvider } from '@tanstack/react-router';
import { consoleRouter } from '../shell/router';
import { LoginScreen } from './LoginScreen';
import { StatusScreen } from './StatusScreen';
import { useConsoleAuth } from './useConsoleAuth';

export function ConsoleApp() {
  const auth = useConsoleAuth();

  if (auth.configError) return <StatusScreen message={auth.configError} tone="error" />;
  if (auth.checkingAuth) return <StatusScreen message="正在校验登录状态..." />;
  if (auth.user) {
    return <RouterProvider router={consoleRouter} context={{ user: auth.user, onLogout: auth.logout }} />;
  }
  return (
    <LoginScreen
      error={auth.error}
      onLogin={(phone, password) => void auth.loginWithPassword(phone, password)}
      submitting={auth.submitting}
    />
  );
}
