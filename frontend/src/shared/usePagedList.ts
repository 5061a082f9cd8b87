// State of one server-side paged list: rows, page, total, flags and the page's message line.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { errorMessageOf, pageAfterDelete, pageCountOf, type PagedResult } from './pagedList';

export interface PageRequest {
  page: number;
  pageSize: number;
}

export interface PagedListOptions<T> {
  loadPage: (request: PageRequest) => Promise<PagedResult<T>>;
  loadErrorMessage: string;
  pageSize?: number;
  submitErrorMessage?: string;
}

export interface PagedList<T> {
  error: string;
  items: T[];
  loadFirstPageAfterMutation: () => Promise<void>;
  loadPageAfterDelete: () => Promise<void>;
  /** A load runs, or the page on show has not been asked for yet: `items` may be another page's. */
  loading: boolean;
  page: number;
  pageCount: number;
  refresh: () => Promise<void>;
  setError: (message: string) => void;
  setPage: (page: number) => void;
  submit: (action: () => Promise<unknown>) => Promise<void>;
  submitting: boolean;
  total: number;
}

export function usePagedList<T>({
  loadPage,
  loadErrorMessage,
  pageSize = 20,
  submitErrorMessage = '操作失败',
}: PagedListOptions<T>): PagedList<T> {
  const [items, setItems] = useState<T[]>([]);
  const [page, setPage] = useState(1);
  const [total, setTotal] = useState(0);
  const [loadingFlag, setLoading] = useState(true);
  // The page of the latest load that ended. Between a page change and the start of its load
  // the pager already shows the new page while the rows are still the old page's; `loading`
  // covers that render too.
  const [settledPage, setSettledPage] = useState(0);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState('');
  const sequence = useRef(0);

  // Loads overlap; only the latest one applies its answer or failure and lowers the flag.
  const load = useCallback(
    async (target: number) => {
      const mine = ++sequence.current;
      setLoading(true);
      setError('');
      try {
        const answer = await loadPage({ page: target, pageSize });
        if (sequence.current !== mine) return;
        setItems(answer.items ?? []);
        setTotal(answer.total ?? 0);
      } catch (failure) {
        if (sequence.current !== mine) return;
        setError(errorMessageOf(failure, loadErrorMessage));
      } finally {
        if (sequence.current === mine) {
          setLoading(false);
          setSettledPage(target);
        }
      }
    },
    [loadPage, pageSize, loadErrorMessage],
  );

  // Fetching on show and on every change of page or loader is what this effect is for; the
  // loading flag it raises at once is part of that request's state.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load(page);
  }, [load, page]);

  // An action's follow-up load (refresh, after a create or a delete) runs when the action's call
  // has answered, often from a closure of an older render; it reads the loader, page and total
  // of that moment, so a keyword or page applied meanwhile is not undone.
  const current = useRef({ load, page, total });
  useLayoutEffect(() => {
    current.current = { load, page, total };
  }, [load, page, total]);

  const refresh = useCallback(() => current.current.load(current.current.page), []);

  const goTo = useCallback(async (target: number) => {
    if (target === current.current.page) await current.current.load(target);
    else setPage(target);
  }, []);

  const loadFirstPageAfterMutation = useCallback(() => goTo(1), [goTo]);
  const loadPageAfterDelete = useCallback(
    () => goTo(pageAfterDelete(current.current.total, pageSize, current.current.page)),
    [goTo, pageSize],
  );

  const submit = useCallback(
    async (action: () => Promise<unknown>) => {
      setSubmitting(true);
      setError('');
      try {
        await action();
      } catch (failure) {
        setError(errorMessageOf(failure, submitErrorMessage));
      } finally {
        setSubmitting(false);
      }
    },
    [submitErrorMessage],
  );

  const pageCount = useMemo(() => pageCountOf(total, pageSize), [total, pageSize]);
  const loading = loadingFlag || settledPage !== page;

  return {
    error,
    items,
    loadFirstPageAfterMutation,
    loadPageAfterDelete,
    loading,
    page,
    pageCount,
    refresh,
    setError,
    setPage,
    submit,
    submitting,
    total,
  };
}
