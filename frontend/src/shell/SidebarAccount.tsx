// The sidebar's foot: who is signed in, and the sign-out button.
import { LogOut } from 'lucide-react';
import type { ConsoleUser } from '../lib/credentials';
import { cx } from './classNames';
import { avatarLetter } from './navItems';

export interface SidebarAccountProps {
  user: ConsoleUser;
  compact: boolean;
  onLogout: () => void;
}

function UserCard({ user, compact }: Omit<SidebarAccountProps, 'onLogout'>) {
  return (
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
  );
}

export function SidebarAccount({ user, compact, onLogout }: SidebarAccountProps) {
  return (
    <div className="shrink-0 border-t border-gray-800 bg-gray-950 p-3">
      <UserCard user={user} compact={compact} />
      <button
        type="button"
        title="退出登录"
        aria-label="退出登录"
        onClick={onLogout}
        className={cx(
          'mt-2 flex h-9 w-full items-center justify-center rounded-md border border-gray-700 bg-gray-900 text-sm text-gray-100 transition-colors hover:bg-gray-800',
          !compact && 'gap-2',
        )}
      >
        <LogOut size={16} />
        {compact ? null : <span>退出登录</span>}
      </button>
    </div>
  );
}
