import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { headerCellClass, tableClass, tableFrameClass, tableHeadClass } from './styles';
import type { PagedList } from './usePagedList';

export interface TableBodyStateProps {
  children: ReactNode;
  colSpan: number;
  emptyIcon: ReactNode;
  emptyText: string;
  isEmpty: boolean;
  loading: boolean;
  loadingText?: string;
}

/** The table body: a loading row, an empty row, or the rows. Every reload blanks the rows. */
export function TableBodyState({
  children,
  colSpan,
  emptyIcon,
  emptyText,
  isEmpty,
  loading,
  loadingText = '加载中...',
}: TableBodyStateProps) {
  if (!loading && !isEmpty) return <tbody>{children}</tbody>;
  return (
    <tbody>
      <tr>
        <td colSpan={colSpan} className="px-6 py-12 text-center text-gray-500">
          {loading ? null : emptyIcon}
          <div className="text-base text-gray-300">{loading ? loadingText : emptyText}</div>
        </td>
      </tr>
    </tbody>
  );
}

export interface AdminTableProps {
  children: ReactNode;
  /** Titles of the data columns; an "操作" column for the row actions follows them. */
  columns: readonly string[];
  /** The icon above `emptyText` in the row of an empty list. */
  emptyIcon: LucideIcon;
  emptyText: string;
  /** The paged list whose rows the table shows: while it loads, and when it is empty, a single row says so. */
  list: Pick<PagedList<unknown>, 'items' | 'loading'>;
}

/**
 * A list page's table: the framed table, its header row and the body states. No box between the
 * table and the page's scrolling section scrolls: the head sticks to that section while it scrolls
 * down, and a table wider than the page (the frame grows to the table's narrowest width) scrolls
 * sideways with the section instead of squeezing its columns.
 */
export function AdminTable({ children, columns, emptyIcon: EmptyIcon, emptyText, list }: AdminTableProps) {
  return (
    <div className={`${tableFrameClass} min-w-min`}>
      <table className={tableClass}>
        <thead className={tableHeadClass}>
          <tr>
            {columns.map((title) => (
              <th key={title} className={`${headerCellClass} whitespace-nowrap`}>
                {title}
              </th>
            ))}
            <th className={`${headerCellClass} text-right`}>操作</th>
          </tr>
        </thead>
        <TableBodyState
          colSpan={columns.length + 1}
          loading={list.loading}
          isEmpty={list.items.length === 0}
          emptyText={emptyText}
          emptyIcon={<EmptyIcon size={48} className="mx-auto mb-3 opacity-20" />}
        >
          {children}
        </TableBodyState>
      </table>
    </div>
  );
}

export interface ErrorBannerProps {
  message: string;
  /** The line lies under a modal layer that repeats the message; it stays out of the accessibility tree. */
  covered?: boolean;
}

export function ErrorBanner({ message, covered = false }: ErrorBannerProps) {
  if (!message) return null;
  return (
    <p
      role="alert"
      aria-hidden={covered || undefined}
      className="rounded-md border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-300"
    >
      {message}
    </p>
  );
}

export type IconActionVariant = 'danger' | 'info' | 'neutral' | 'success' | 'warning';

const variantClass: Record<IconActionVariant, string> = {
  danger: 'text-red-400 hover:bg-red-500/10 hover:text-red-300',
  info: 'text-blue-400 hover:bg-blue-500/10 hover:text-blue-300',
  neutral: 'text-gray-400 hover:bg-gray-700 hover:text-white',
  success: 'text-emerald-400 hover:bg-emerald-500/10 hover:text-emerald-300',
  warning: 'text-amber-400 hover:bg-amber-500/10 hover:text-amber-300',
};

export interface IconActionButtonProps {
  children: ReactNode;
  disabled?: boolean;
  label: string;
  onClick: () => void;
  variant: IconActionVariant;
}

export function IconActionButton({ children, disabled, label, onClick, variant }: IconActionButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className={`rounded-md p-1.5 transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${variantClass[variant]}`}
    >
      {children}
    </button>
  );
}
