import { Outlet } from '@tanstack/react-router';
import { AppShell } from './AppShell';
import { useConsoleSession } from './consoleSession';

export function ConsoleLayout() {
  const { user, onLogout } = useConsoleSession();
  return (
    <AppShell user={user} onLogout={onLogout}>
      <Outlet />
    </AppShell>
  );
}
