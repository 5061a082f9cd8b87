import type { ReactNode } from 'react';

export interface KeptRowsProps {
  children: ReactNode;
  className?: string;
  loading: boolean;
}

/**
 * Rows that stay on show while another page or a reload loads (the rooms cards). Until the
 * answer has arrived they are marked busy and dimmed, so that a pager that already shows the new
 * page number does not pass the old rows off as that page's.
 */
export function KeptRows({ children, className = '', loading }: KeptRowsProps) {
  return (
    <div aria-busy={loading} className={`${className} transition-opacity ${loading ? 'opacity-50' : ''}`.trim()}>
      {children}
    </div>
  );
}
