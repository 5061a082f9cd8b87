// A searchable drop-down that pages through a remote list as the user scrolls.
import { Check, ChevronDown, LoaderCircle, Search, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type UIEvent } from 'react';
import { createPortal } from 'react-dom';
import { errorMessageOf, pageCountOf, type PagedResult } from './pagedList';

export const CANDIDATES_PER_PAGE = 100;
export const SEARCH_PAUSE_MS = 250;
const LAYER_GAP_PX = 4;
const LOAD_MORE_THRESHOLD_PX = 24;

export interface CandidateRequest {
  keyword: string;
  page: number;
  pageSize: number;
}

export interface RemoteEntitySelectProps<T> {
  value: string;
  onChange: (id: string, record?: T) => void;
  loadItems: (request: CandidateRequest) => Promise<PagedResult<T>>;
  getId: (record: T) => string | number;
  getLabel: (record: T) => string;
  getMetaLabel?: (record: T) => string;
  selectedLabel?: string;
  placeholder: string;
  emptyLabel: string;
  noMatchText: string;
  loadErrorText: string;
  clearLabel: string;
  expandLabel: string;
  disabled?: boolean;
}

interface LayerPosition {
  left: number;
  top: number;
  width: number;
}

export function RemoteEntitySelect<T>(props: RemoteEntitySelectProps<T>) {
  const { value, onChange, loadItems, getId, getLabel, getMetaLabel, selectedLabel, disabled } = props;
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState<LayerPosition>({ left: 0, top: 0, width: 0 });
  const [keyword, setKeyword] = useState('');
  const [items, setItems] = useState<T[]>([]);
  const [page, setPage] = useState(1);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const sequence = useRef(0);
  const loadRunning = useRef(false);
  const fieldRef = useRef<HTMLDivElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);

  const idText = useCallback((record: T) => String(getId(record)), [getId]);
  const selected = value === '' ? undefined : items.find((record) => idText(record) === value);
  // Nothing is selected for an empty value, so no label is shown for it.
  const shownLabel = selected ? getLabel(selected) : value === '' ? '' : (selectedLabel ?? '');

  const measure = useCallback(() => {
    const box = fieldRef.current?.getBoundingClientRect();
    if (box) setPosition({ left: box.left, top: box.bottom + LAYER_GAP_PX, width: box.width });
  }, []);

  const openList = () => {
    if (disabled || open) return;
    measure();
    setOpen(true);
  };
  const closeList = () => setOpen(false);

  // Only the latest request may apply its answer or failure, and end the loading state.
  const loadCandidates = useCallback(
    async (target: number, search: string, append: boolean) => {
      const mine = ++sequence.current;
      loadRunning.current = true;
      setLoading(true);
      setError('');
      try {
        const answer = await loadItems({ keyword: search, page: target, pageSize: CANDIDATES_PER_PAGE });
        if (sequence.current !== mine) return;
        const incoming = answer.items ?? [];
        setItems((current) => {
          if (!append) return incoming;
          const known = new Set(current.map(idText));
          return [...current, ...incoming.filter((record) => !known.has(idText(record)))];
        });
        setPage(answer.page);
        setTotal(answer.total);
      } catch (failure) {
        if (sequence.current === mine) setError(errorMessageOf(failure, props.loadErrorText));
      } finally {
        if (sequence.current === mine) {
          loadRunning.current = false;
          setLoading(false);
        }
      }
    },
    [loadItems, idText, props.loadErrorText],
  );

  // Every opening and every change of the keyword while open searches after a pause in typing.
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => void loadCandidates(1, keyword, false), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
    // The pending search keeps the loader it started with; only opening and typing restart it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, keyword]);

  useEffect(() => {
    if (!open) return;
    const closeOnOutsidePress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (fieldRef.current?.contains(target) || layerRef.current?.contains(target)) return;
      setOpen(false);
    };
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    document.addEventListener('pointerdown', closeOnOutsidePress, true);
    return () => {
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
      document.removeEventListener('pointerdown', closeOnOutsidePress, true);
    };
  }, [open, measure]);

  const pick = (id: string, record?: T) => {
    onChange(id, record);
    setKeyword('');
    closeList();
  };

  const onListScroll = (event: UIEvent<HTMLDivElement>) => {
    const list = event.currentTarget;
    const fromBottom = list.scrollHeight - list.scrollTop - list.clientHeight;
    if (fromBottom < LOAD_MORE_THRESHOLD_PX && page < pageCountOf(total, CANDIDATES_PER_PAGE) && !loadRunning.current) {
      void loadCandidates(page + 1, keyword, true);
    }
  };

  return (
    <div
      ref={fieldRef}
      className="flex h-9 w-full items-center gap-2 rounded-md border border-gray-700 bg-gray-950 px-2.5 text-sm text-gray-100 transition-colors focus-within:border-blue-500 focus-within:ring-1 focus-within:ring-blue-500/40"
    >
      <Search size={16} className="shrink-0 text-gray-500" />
      <input
        type="text"
        className="min-w-0 flex-1 bg-transparent text-gray-100 placeholder:text-gray-600 focus:outline-none disabled:cursor-not-allowed"
        value={open ? keyword : shownLabel}
        placeholder={shownLabel || props.placeholder}
        disabled={disabled}
        onFocus={openList}
        onChange={(event) => {
          setKeyword(event.target.value);
          openList();
        }}
      />
      {value !== '' ? (
        <button
          type="button"
          aria-label={props.clearLabel}
          title={props.clearLabel}
          disabled={disabled}
          onClick={() => {
            onChange('');
            setKeyword('');
          }}
          className="shrink-0 text-gray-500 transition-colors hover:text-gray-200 disabled:cursor-not-allowed disabled:opacity-50"
        >
          <X size={15} />
        </button>
      ) : null}
      <button
        type="button"
        aria-label={props.expandLabel}
        title={props.expandLabel}
        aria-expanded={open}
        disabled={disabled}
        onClick={() => (open ? closeList() : openList())}
        className="shrink-0 text-gray-500 transition-colors hover:text-gray-200 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <ChevronDown size={16} className={open ? 'rotate-180 transition-transform' : 'transition-transform'} />
      </button>
      {open
        ? createPortal(
            <div
              ref={layerRef}
              style={{ left: position.left, top: position.top, width: position.width }}
              className="fixed z-80 rounded-md border border-gray-700 bg-gray-950 text-sm text-gray-100 shadow-lg"
            >
              <div role="listbox" className="max-h-56 overflow-y-auto py-1" onScroll={onListScroll}>
                <button type="button" className={rowClass} onClick={() => pick('')}>
                  <span className="truncate text-gray-300">{props.emptyLabel}</span>
                  {value === '' ? <Check size={15} className="shrink-0 text-blue-300" /> : null}
                </button>
                {items.map((record) => {
                  const id = idText(record);
                  return (
                    <button key={id} type="button" className={rowClass} onClick={() => pick(id, record)}>
                      <span className="truncate">
                        {getLabel(record)}
                        {getMetaLabel ? (
                          <span className="ml-2 font-mono text-xs text-gray-500">{getMetaLabel(record)}</span>
                        ) : null}
                      </span>
                      {id === value ? <Check size={15} className="shrink-0 text-blue-300" /> : null}
                    </button>
                  );
                })}
                {loading ? (
                  <div className="flex items-center gap-2 px-3 py-2 text-gray-400">
                    <LoaderCircle size={15} className="animate-spin" />
                    加载中
                  </div>
                ) : items.length === 0 ? (
                  <div className="px-3 py-2 text-center text-gray-500">{props.noMatchText}</div>
                ) : null}
                {error ? <div className="px-3 py-2 text-red-300">{error}</div> : null}
              </div>
            </div>,
            document.body,
          )
        : null}
    </div>
  );
}

const rowClass =
  'flex w-full items-center justify-between gap-2 px-3 py-2 text-left transition-colors hover:bg-gray-800';
