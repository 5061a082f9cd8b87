// The sidebar's top band: the product mark, the collapse toggle of the wide layout and the
// drawer's close button of the narrow one.
import { Menu, X } from 'lucide-react';
import { IconButton } from '../shared/IconButton';
import { cx } from './classNames';

export interface SidebarHeaderProps {
  compact: boolean;
  /** The room page keeps the sidebar collapsed and its toggle disabled. */
  onRoomPage: boolean;
  onToggleCollapsed: () => void;
  onCloseDrawer: () => void;
}

export function SidebarHeader({ compact, onRoomPage, onToggleCollapsed, onCloseDrawer }: SidebarHeaderProps) {
  const toggleLabel = compact ? '展开侧边栏' : '收起侧边栏';
  return (
    <div
      className={cx(
        'flex h-12 shrink-0 items-center border-b border-gray-800',
        compact ? 'justify-center px-3 lg:justify-between' : 'justify-between px-4',
      )}
    >
      <span className="text-sm font-semibold tracking-[0.25em] text-white">{compact ? 'L' : 'Lumaro'}</span>
      <IconButton
        label={toggleLabel}
        icon={<Menu size={20} />}
        title={onRoomPage ? '房间运行页固定收起' : toggleLabel}
        disabled={onRoomPage}
        onClick={onToggleCollapsed}
        className="hidden text-gray-400 transition-colors hover:text-white disabled:cursor-not-allowed disabled:opacity-50 lg:inline-flex"
      />
      <IconButton
        label="关闭菜单"
        icon={<X size={24} />}
        onClick={onCloseDrawer}
        className="text-gray-400 transition-colors hover:text-white lg:hidden"
      />
    </div>
  );
}
