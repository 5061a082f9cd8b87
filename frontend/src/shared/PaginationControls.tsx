import type { PagedList } from './usePagedList';

export interface PaginationControlsProps {
  list: Pick<PagedList<unknown>, 'page' | 'pageCount' | 'setPage' | 'total'>;
  disabled: boolean;
  itemLabel: string;
}

/** The pager of a paged list: its total, the page on show, and the buttons turning its pages. */
export function PaginationControls({ list, disabled, itemLabel }: PaginationControlsProps) {
  const { page, pageCount, total, setPage } = list;
  return (
    <div className="flex flex-col gap-2 text-sm text-gray-400 sm:flex-row sm:items-center sm:justify-between">
      <span>{`共 ${total} ${itemLabel}`}</span>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className="admin-button-secondary"
          disabled={disabled || page <= 1}
          onClick={() => setPage(Math.max(1, page - 1))}
        >
          上一页
        </button>
        <span className="min-w-20 text-center">{`${page} / ${pageCount}`}</span>
        <button
          type="button"
          className="admin-button-secondary"
          disabled={disabled || page >= pageCount}
          onClick={() => setPage(page + 1)}
        >
          下一页
        </button>
      </div>
    </div>
  );
}
