import { Download, House, Settings, type LucideIcon } from 'lucide-react';

export interface NavItem {
  label: string;
  path: '/rooms' | '/app-releases' | '/settings';
  icon: LucideIcon;
}

export const navItems: NavItem[] = [
  { label: '房间管理', path: '/rooms', icon: House },
  { label: '版本更新', path: '/app-releases', icon: Download },
  { label: '系统设置', path: '/settings', icon: Settings },
];

const roomPagePath = /^\/room-entry\/[^/]+\/?$/;

export function isRoomPage(pathname: string): boolean {
  return roomPagePath.test(pathname);
}

/** The first character of the nickname (a whole code point), or "A" when it is empty. */
export function avatarLetter(nickname: string): string {
  const [first] = nickname;
  return first ?? 'A';
}
