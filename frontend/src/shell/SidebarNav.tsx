// The sidebar's links to the console's pages, the current one marked.
import { Link } from '@tanstack/react-router';
import { cx } from './classNames';
import { navItems, type NavItem } from './navItems';

export interface SidebarNavProps {
  pathname: string;
  compact: boolean;
  onNavigate: () => void;
}

function NavLink({
  item,
  active,
  compact,
  onNavigate,
}: { item: NavItem; active: boolean } & Omit<SidebarNavProps, 'pathname'>) {
  const Icon = item.icon;
  return (
    <Link
      to={item.path}
      title={item.label}
      aria-label={item.label}
      aria-current={active ? 'page' : undefined}
      onClick={onNavigate}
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
}

export function SidebarNav({ pathname, compact, onNavigate }: SidebarNavProps) {
  return (
    <nav className="flex-1 space-y-1 overflow-y-auto p-3">
      {navItems.map((item) => (
        <NavLink
          key={item.path}
          item={item}
          active={pathname === item.path}
          compact={compact}
          onNavigate={onNavigate}
        />
      ))}
    </nav>
  );
}
