// A searchable drop-down that pages through a remote list as the user scrolls.
import { ChevronDown, Search, X } from 'lucide-react';
import { useCallback, useEffect } from 'react';
import { CandidateLayer } from './CandidateLayer';
import { IconButton } from './IconButton';
import type { PagedResult } from './pagedList';
import { useCandidatePages, type CandidateRequest } from './useCandidatePages';
import { useSelectOpening } from './useSelectOpening';

export { CANDIDATES_PER_PAGE, type CandidateRequest } from './useCandidatePages';
export const SEARCH_PAUSE_MS = 250;

const iconButtonClass =
  'shrink-0 text-gray-500 transition-colors hover:text-gray-200 disabled:cursor-not-allowed disabled:opacity-50';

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

/** Every opening and every change of the keyword while open searches after a pause in typing. */
function useSearchWhileOpen(open: boolean, keyword: string, search: (keyword: string) => void) {
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => search(keyword), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
    // The pending search keeps the loader it started with; only opening and typing restart it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, keyword]);
}

/** The clear button (while something is chosen) and the button that opens and closes the list. */
function FieldActions(props: {
  showClear: boolean;
  open: boolean;
  disabled?: boolean;
  clearLabel: string;
  expandLabel: string;
  onClear: () => void;
  onToggle: () => void;
}) {
  const { open, disabled } = props;
  return (
    <>
      {props.showClear ? (
        <IconButton
          label={props.clearLabel}
          icon={<X size={15} />}
          title={props.clearLabel}
          disabled={disabled}
          onClick={props.onClear}
          className={iconButtonClass}
        />
      ) : null}
      <IconButton
        label={props.expandLabel}
        icon={<ChevronDown size={16} className={open ? 'rotate-180 transition-transform' : 'transition-transform'} />}
        title={props.expandLabel}
        aria-expanded={open}
        disabled={disabled}
        onClick={props.onToggle}
        className={iconButtonClass}
      />
    </>
  );
}

/** The chosen record's label; nothing is selected for an empty value, so no label is shown for it. */
function shownLabelOf<T>(value: string, selected: T | undefined, getLabel: (record: T) => string, fallback?: string) {
  if (selected) return getLabel(selected);
  return value === '' ? '' : (fallback ?? '');
}

export function RemoteEntitySelect<T>(props: RemoteEntitySelectProps<T>) {
  const { value, onChange, getId, getLabel, selectedLabel, disabled } = props;
  const { fieldRef, layerRef, position, open, keyword, openList, type, toggle, pick, clear } = useSelectOpening<T>(
    disabled,
    onChange,
  );
  const idText = useCallback((record: T) => String(getId(record)), [getId]);
  const candidates = useCandidatePages({ loadItems: props.loadItems, idText, loadErrorText: props.loadErrorText });
  useSearchWhileOpen(open, keyword, (search) => void candidates.load(1, search, false));

  const selected = value === '' ? undefined : candidates.items.find((record) => idText(record) === value);
  const shownLabel = shownLabelOf(value, selected, getLabel, selectedLabel);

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
        onChange={(event) => type(event.target.value)}
      />
      <FieldActions
        showClear={value !== ''}
        open={open}
        disabled={disabled}
        clearLabel={props.clearLabel}
        expandLabel={props.expandLabel}
        onClear={clear}
        onToggle={toggle}
      />
      {open ? (
        <CandidateLayer
          ref={layerRef}
          position={position}
          value={value}
          items={candidates.items}
          idText={idText}
          getLabel={getLabel}
          getMetaLabel={props.getMetaLabel}
          emptyLabel={props.emptyLabel}
          noMatchText={props.noMatchText}
          loading={candidates.loading}
          error={candidates.error}
          onPick={pick}
          onNearEnd={() => candidates.loadMore(keyword)}
        />
      ) : null}
    </div>
  );
}
