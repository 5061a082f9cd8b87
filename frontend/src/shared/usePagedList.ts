// State of one server-side paged list: rows, page, total, flags and the page's message line.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { errorMessageOf, pageAfterDelete, pageCountOf, type PagedResult } from './pagedList';
import { useRunningAction } from './useRunningAction';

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

interface PageLoadOptions<T> {
  loadPage: (request: PageRequest) => Promise<PagedResult<T>>;
  pageSize: number;
  loadErrorMessage: string;
  setError: (message: string) => void;
}

/** The rows and total of the latest load; loads overlap, and only the latest one applies its answer or failure and lowers the flag. */
function usePageLoads<T>({ loadPage, pageSize, loadErrorMessage, setError }: PageLoadOptions<T>) {
  const [items, setItems] = useState<T[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  // The page of the latest load that ended. Between a page change and the start of its load
  // the pager already shows the new page while the rows are still the old page's; `loading`
  // covers that render too.
  const [settledPage, setSettledPage] = useState(0);
  const sequence = useRef(0);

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
    [loadPage, pageSize, loadErrorMessage, setError],
  );

  return { items, total, loading, settledPage, load };
}

/**
 * The loads that follow an action (refresh, after a create or a delete). They run when the
 * action's call has answered, often from a closure of an older render; they read the loader,
 * page and total of that moment, so a keyword or page applied meanwhile is not undone.
 */
function useFollowUpLoads(
  latest: { load: (page: number) => Promise<void>; page: number; total: number },
  pageSize: number,
  setPage: (page: number) => void,
) {
  const current = useRef(latest);
  useLayoutEffect(() => {
    current.current = latest;
  });

  const refresh = useCallback(() => current.current.load(current.current.page), []);
  const goTo = useCallback(
    async (target: number) => {
      if (target === current.current.page) await current.current.load(target);
      else setPage(target);
    },
    [setPage],
  );
  const loadFirstPageAfterMutation = useCallback(() => goTo(1), [goTo]);
  const loadPageAfterDelete = useCallback(
    () => goTo(pageAfterDelete(current.current.total, pageSize, current.current.page)),
    [goTo, pageSize],
  );
  return { refresh, loadFirstPageAfterMutation, loadPageAfterDelete };
}

/** An action's run: the submitting flag while it runs, its failure in the message line. */
function useSubmit(setError: (message: string) => void, submitErrorMessage: string) {
  const describeFailure = useCallback(
    (failure: unknown) => errorMessageOf(failure, submitErrorMessage),
    [submitErrorMessage],
  );
  const { running, run } = useRunningAction(setError, describeFailure);
  return { submitting: running, submit: run };
}

export function usePagedList<T>({
  loadPage,
  loadErrorMessage,
  pageSize = 20,
  submitErrorMessage = '操作失败',
}: PagedListOptions<T>): PagedList<T> {
  const [page, setPage] = useState(1);
  const [error, setError] = useState('');
  const loads = usePageLoads({ loadPage, pageSize, loadErrorMessage, setError });
  const { load, total } = loads;

  // Fetching on show and on every change of page or loader is what this effect is for; the
  // loading flag it raises at once is part of that request's state.
  useEffect(() => {
    void load(page);
  }, [load, page]);

  const followUps = useFollowUpLoads({ load, page, total }, pageSize, setPage);
  const { submitting, submit } = useSubmit(setError, submitErrorMessage);
  const pageCount = useMemo(() => pageCountOf(total, pageSize), [total, pageSize]);

  return {
    ...followUps,
    error,
    items: loads.items,
    loading: loads.loading || loads.settledPage !== page,
    page,
    pageCount,
    setError,
    setPage,
    submit,
    submitting,
    total,
  };
}
