import { RefreshCw } from 'lucide-react';
import type { ReactNode } from 'react';
import { secondaryButtonClass } from './styles';

export interface AdminPageHeaderProps {
  title: string;
  subtitle: string;
  /** The page's buttons, at the header's end. */
  children: ReactNode;
}

export function AdminPageHeader({ title, subtitle, children }: AdminPageHeaderProps) {
  return (
    <header className="admin-page-header">
      <div>
        <h1 className="admin-page-title">{title}</h1>
        <p className="admin-page-subtitle">{subtitle}</p>
      </div>
      <div className="flex items-center gap-2">{children}</div>
    </header>
  );
}

export interface RefreshButtonProps {
  disabled: boolean;
  onClick: () => void;
}

export function RefreshButton({ disabled, onClick }: RefreshButtonProps) {
  return (
    <button type="button" className={secondaryButtonClass} disabled={disabled} onClick={onClick}>
      <RefreshCw size={16} />
      刷新
    </button>
  );
}
