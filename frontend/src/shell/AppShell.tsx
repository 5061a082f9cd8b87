import { Link, useRouterState } from '@tanstack/react-router';
import { LogOut, Menu, X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import type { ConsoleUser } from '../lib/credentials';
import { avatarLetter, isRoomPage, navItems } from './navItems';

export interface AppShellProps {
  children: ReactNode;
  user: ConsoleUser;
  onLogout: () => void;
}

function cx(...classes: Array<string | false>) {
  return classes.filter(Boolean).join(' ');
}

export function AppShell({ children, user, onLogout }: AppShellProps) {
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [collapsed, setCollapsed] = useState(false);
  // Any change of path closes the drawer; coming back to a path later leaves it closed.
  const [shownPath, setShownPath] = useState(pathname);
  if (shownPath !== pathname) {
    setShownPath(pathname);
    setDrawerOpen(false);
  }

  const onRoomPage = isRoomPage(pathname);
  const compact = onRoomPage || collapsed;
  const closeDrawer = () => setDrawerOpen(false);
  const toggleLabel = compact ? '展开侧边栏' : '收起侧边栏';

  return (
    <div className="flex h-screen overflow-hidden bg-transparent text-gray-100">
      {!drawerOpen ? (
        <button
          type="button"
          aria-label="打开菜单"
          onClick={() => setDrawerOpen(true)}
          className="fixed left-4 top-4 z-40 flex h-11 w-11 items-center justify-center rounded-xl border border-gray-700 bg-gray-900/90 text-gray-100 shadow-lg shadow-black/30 backdrop-blur-sm transition-colors hover:bg-gray-800 lg:hidden"
        >
          <Menu size={20} />
        </button>
      ) : (
        <button
          type="button"
          aria-label="关闭侧边栏遮罩"
          onClick={closeDrawer}
          className="fixed inset-0 z-40 bg-black/40 backdrop-blur-[1px] lg:hidden"
        />
      )}

      <aside
        data-compact={compact}
        className={cx(
          'fixed inset-y-0 left-0 z-50 flex h-full w-64 shrink-0 flex-col border-r border-gray-800 bg-gray-950 text-white transition-all duration-300 ease-in-out lg:static lg:z-auto lg:translate-x-0',
          drawerOpen ? 'translate-x-0' : '-translate-x-full',
          compact ? 'lg:w-20' : 'lg:w-64',
        )}
      >
        <div
          className={cx(
            'flex h-12 shrink-0 items-center border-b border-gray-800',
            compact ? 'justify-center px-3 lg:justify-between' : 'justify-between px-4',
          )}
        >
          <span className="text-sm font-semibold tracking-[0.25em] text-white">{compact ? 'L' : 'Lumaro'}</span>
          <button
            type="button"
            aria-label={toggleLabel}
            title={onRoomPage ? '房间运行页固定收起' : toggleLabel}
            disabled={onRoomPage}
            onClick={() => setCollapsed((value) => !value)}
            className="hidden text-gray-400 transition-colors hover:text-white disabled:cursor-not-allowed disabled:opacity-50 lg:inline-flex"
          >
            <Menu size={20} />
          </button>
          <button
            type="button"
            aria-label="关闭菜单"
            onClick={closeDrawer}
            className="text-gray-400 transition-colors hover:text-white lg:hidden"
          >
            <X size={24} />
          </button>
        </div>

        <nav className="flex-1 space-y-1 overflow-y-auto p-3">
          {navItems.map((item) => {
            const active = pathname === item.path;
            const Icon = item.icon;
            return (
              <Link
                key={item.path}
                to={item.path}
                title={item.label}
                aria-label={item.label}
                aria-current={active ? 'page' : undefined}
                onClick={closeDrawer}
                className={cx(
                  'flex h-9 w-full items-center rounded-md border text-sm transition-colors',
                  compact ? 'justify-center lg:px-2' : 'gap-2 px-3',
                  active
                    ? 'border-blue-500/30 bg-blue-500/15 text-white'
                    : 'border-transparent text-gray-300 hover:bg-gray-900 hover:text-white',
                )}
              >
                <Icon size={16} className="shrink-0" />
                {compact ? null : <span className="truncate">{item.label}</span>}
              </Link>
            );
          })}
        </nav>

        <div className="shrink-0 border-t border-gray-800 bg-gray-950 p-3">
          <div
            className={cx(
              'flex items-center rounded-md border border-gray-800 bg-gray-900 p-2',
              compact ? 'justify-center' : 'gap-3',
            )}
          >
            <div className="flex h-8 w-8 shrink-0 items-center justify-center rounded-md border border-blue-500/25 bg-blue-500/15 text-sm font-semibold text-blue-100">
              {avatarLetter(user.nickname)}
            </div>
            {compact ? null : (
              <div className="min-w-0">
                <div className="text-[11px] text-gray-500">主持人</div>
                <div className="truncate text-sm font-medium text-white">{user.nickname}</div>
                <div className="truncate text-xs text-gray-400">{user.phone}</div>
              </div>
            )}
          </div>
          <button
            type="button"
            title="退出登录"
            aria-label="退出登录"
            onClick={() => {
              closeDrawer();
              onLogout();
            }}
            className={cx(
              'mt-2 flex h-9 w-full items-center justify-center rounded-md border border-gray-700 bg-gray-900 text-sm text-gray-100 transition-colors hover:bg-gray-800',
              !compact && 'gap-2',
            )}
          >
            <LogOut size={16} />
            {compact ? null : <span>退出登录</span>}
          </button>
        </div>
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
