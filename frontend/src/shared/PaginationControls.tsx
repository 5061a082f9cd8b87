import type { PagedList } from './usePagedList';

export interface PaginationControlsProps {
  disabled: boolean;
  itemLabel: string;
  onPageChange: (page: number) => void;
  page: number;
  pageCount: number;
  total: number;
}

export function PaginationControls({
  disabled,
  itemLabel,
  onPageChange,
  page,
  pageCount,
  total,
}: PaginationControlsProps) {
  return (
    <div className="flex flex-col gap-2 text-sm text-gray-400 sm:flex-row sm:items-center sm:justify-between">
      <span>{`共 ${total} ${itemLabel}`}</span>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className="admin-button-secondary"
          disabled={disabled || page <= 1}
          onClick={() => onPageChange(Math.max(1, page - 1))}
        >
          上一页
        </button>
        <span className="min-w-20 text-center">{`${page} / ${pageCount}`}</span>
        <button
          type="button"
          className="admin-button-secondary"
          disabled={disabled || page >= pageCount}
          onClick={() => onPageChange(page + 1)}
        >
          下一页
        </button>
      </div>
    </div>
  );
}

export interface ListPagerProps {
  list: Pick<PagedList<unknown>, 'page' | 'pageCount' | 'setPage' | 'total'>;
  disabled: boolean;
  itemLabel: string;
}

/** The pager of a paged list, turning its pages. */
export function ListPager({ list, disabled, itemLabel }: ListPagerProps) {
  return (
    <PaginationControls
      disabled={disabled}
      itemLabel={itemLabel}
      onPageChange={list.setPage}
      page={list.page}
      pageCount={list.pageCount}
      total={list.total}
    />
  );
}
