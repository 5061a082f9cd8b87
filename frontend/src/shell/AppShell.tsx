// The console's frame: the sidebar (a drawer in the narrow layout) beside the page.
import { useRouterState } from '@tanstack/react-router';
import { Menu } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import type { ConsoleUser } from '../lib/credentials';
import { IconButton } from '../shared/IconButton';
import { leaveGuard } from '../shared/leaveGuard';
import { cx } from './classNames';
import { isRoomPage } from './navItems';
import { SidebarAccount } from './SidebarAccount';
import { SidebarHeader } from './SidebarHeader';
import { SidebarNav } from './SidebarNav';

export interface AppShellProps {
  children: ReactNode;
  user: ConsoleUser;
  onLogout: () => void;
}

/** The narrow layout's drawer; any change of path closes it, and coming back to a path later leaves it closed. */
function useDrawer(pathname: string) {
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [shownPath, setShownPath] = useState(pathname);
  if (shownPath !== pathname) {
    setShownPath(pathname);
    setDrawerOpen(false);
  }
  return { drawerOpen, openDrawer: () => setDrawerOpen(true), closeDrawer: () => setDrawerOpen(false) };
}

/** The narrow layout's floating menu button while the drawer is shut, the scrim that shuts it while open. */
function DrawerSwitch({
  drawerOpen,
  onOpen,
  onClose,
}: {
  drawerOpen: boolean;
  onOpen: () => void;
  onClose: () => void;
}) {
  if (!drawerOpen) {
    return (
      <IconButton
        label="打开菜单"
        icon={<Menu size={20} />}
        onClick={onOpen}
        className="fixed left-4 top-4 z-40 flex h-11 w-11 items-center justify-center rounded-xl border border-gray-700 bg-gray-900/90 text-gray-100 shadow-lg shadow-black/30 backdrop-blur-sm transition-colors hover:bg-gray-800 lg:hidden"
      />
    );
  }
  return (
    <button
      type="button"
      aria-label="关闭侧边栏遮罩"
      onClick={onClose}
      className="fixed inset-0 z-40 bg-black/40 backdrop-blur-[1px] lg:hidden"
    />
  );
}

export function AppShell({ children, user, onLogout }: AppShellProps) {
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  const { drawerOpen, openDrawer, closeDrawer } = useDrawer(pathname);
  const [collapsed, setCollapsed] = useState(false);
  const onRoomPage = isRoomPage(pathname);
  const compact = onRoomPage || collapsed;

  return (
    <div className="flex h-screen overflow-hidden bg-transparent text-gray-100">
      <DrawerSwitch drawerOpen={drawerOpen} onOpen={openDrawer} onClose={closeDrawer} />
      <aside
        data-compact={compact}
        className={cx(
          'fixed inset-y-0 left-0 z-50 flex h-full w-64 shrink-0 flex-col border-r border-gray-800 bg-gray-950 text-white transition-all duration-300 ease-in-out lg:static lg:z-auto lg:translate-x-0',
          drawerOpen ? 'translate-x-0' : '-translate-x-full',
          compact ? 'lg:w-20' : 'lg:w-64',
        )}
      >
        <SidebarHeader
          compact={compact}
          onRoomPage={onRoomPage}
          onToggleCollapsed={() => setCollapsed((value) => !value)}
          onCloseDrawer={closeDrawer}
        />
        <SidebarNav pathname={pathname} compact={compact} onNavigate={closeDrawer} />
        <SidebarAccount
          user={user}
          compact={compact}
          onLogout={() => {
            // A page that must not be left unasked answers first.
            void leaveGuard.mayLeave().then((ok) => {
              if (!ok) return;
              closeDrawer();
              onLogout();
            });
          }}
        />
      </aside>

      <div className="flex h-full min-w-0 flex-1 flex-col">
        {/* Narrow layout: a band above the scrolling section for the floating menu button
            (1rem + 2.75rem + 0.5rem), so it never covers a page title or a stuck table head. */}
        <div className="h-17 shrink-0 lg:hidden" />
        <section className="min-h-0 flex-1 overflow-auto">{children}</section>
      </div>
    </div>
  );
}
