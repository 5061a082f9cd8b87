// The candidates of a remote drop-down: pages loaded one after another and joined without
// repeats; only the latest request applies its answer or failure.
import { useCallback, useRef, useState } from 'react';
import { errorMessageOf, pageCountOf, type PagedResult } from './pagedList';

export const CANDIDATES_PER_PAGE = 100;

export interface CandidateRequest {
  keyword: string;
  page: number;
  pageSize: number;
}

export interface CandidatePagesOptions<T> {
  loadItems: (request: CandidateRequest) => Promise<PagedResult<T>>;
  idText: (record: T) => string;
  loadErrorText: string;
}

/** `current` followed by those of `incoming` whose id it does not hold yet. */
export function appendNew<T>(current: T[], incoming: T[], idText: (record: T) => string): T[] {
  const known = new Set(current.map(idText));
  return [...current, ...incoming.filter((record) => !known.has(idText(record)))];
}

export function useCandidatePages<T>({ loadItems, idText, loadErrorText }: CandidatePagesOptions<T>) {
  const [items, setItems] = useState<T[]>([]);
  const [page, setPage] = useState(1);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const sequence = useRef(0);
  const loadRunning = useRef(false);

  const load = useCallback(
    async (target: number, keyword: string, append: boolean) => {
      const mine = ++sequence.current;
      loadRunning.current = true;
      setLoading(true);
      setError('');
      try {
        const answer = await loadItems({ keyword, page: target, pageSize: CANDIDATES_PER_PAGE });
        if (sequence.current !== mine) return;
        const incoming = answer.items ?? [];
        setItems((current) => (append ? appendNew(current, incoming, idText) : incoming));
        setPage(answer.page);
        setTotal(answer.total);
      } catch (failure) {
        if (sequence.current === mine) setError(errorMessageOf(failure, loadErrorText));
      } finally {
        if (sequence.current === mine) {
          loadRunning.current = false;
          setLoading(false);
        }
      }
    },
    [loadItems, idText, loadErrorText],
  );

  /** Loads the next page for `keyword`, unless the last is loaded or a load is under way. */
  const loadMore = (keyword: string) => {
    if (page < pageCountOf(total, CANDIDATES_PER_PAGE) && !loadRunning.current) void load(page + 1, keyword, true);
  };

  return { items, loading, error, load, loadMore };
}
