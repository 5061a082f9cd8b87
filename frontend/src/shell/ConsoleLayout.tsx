import { Outlet, useRouteContext } from '@tanstack/react-router';
import { AppShell } from './AppShell';

export function ConsoleLayout() {
  const { user, onLogout } = useRouteContext({ from: '__root__' });
  return (
    <AppShell user={user} onLogout={onLogout}>
      <Outlet />
    </AppShell>
  );
}
