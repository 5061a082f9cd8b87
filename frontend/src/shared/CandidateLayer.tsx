// The open list of a remote drop-down, laid over the page at the field's place: the empty
// choice, the candidates, and a line for loading, no match or a failed load.
import { Check, LoaderCircle } from 'lucide-react';
import type { RefObject, UIEvent } from 'react';
import { createPortal } from 'react-dom';
import type { LayerPosition } from './useAnchoredLayer';

const LOAD_MORE_THRESHOLD_PX = 24;

const rowClass =
  'flex w-full items-center justify-between gap-2 px-3 py-2 text-left transition-colors hover:bg-gray-800';

export interface CandidateLayerProps<T> {
  ref: RefObject<HTMLDivElement | null>;
  position: LayerPosition;
  value: string;
  items: T[];
  idText: (record: T) => string;
  getLabel: (record: T) => string;
  getMetaLabel?: (record: T) => string;
  emptyLabel: string;
  noMatchText: string;
  loading: boolean;
  error: string;
  onPick: (id: string, record?: T) => void;
  /** Called on a scroll that brings the list's end near. */
  onNearEnd: () => void;
}

function CandidateRow<T>(props: {
  record: T;
  id: string;
  selected: boolean;
  getLabel: (record: T) => string;
  getMetaLabel?: (record: T) => string;
  onPick: (id: string, record?: T) => void;
}) {
  const { record, id, getMetaLabel } = props;
  return (
    <button type="button" className={rowClass} onClick={() => props.onPick(id, record)}>
      <span className="truncate">
        {props.getLabel(record)}
        {getMetaLabel ? <span className="ml-2 font-mono text-xs text-gray-500">{getMetaLabel(record)}</span> : null}
      </span>
      {props.selected ? <Check size={15} className="shrink-0 text-blue-300" /> : null}
    </button>
  );
}

function ListStatus({ loading, empty, noMatchText }: { loading: boolean; empty: boolean; noMatchText: string }) {
  if (loading) {
    return (
      <div className="flex items-center gap-2 px-3 py-2 text-gray-400">
        <LoaderCircle size={15} className="animate-spin" />
        加载中
      </div>
    );
  }
  return empty ? <div className="px-3 py-2 text-center text-gray-500">{noMatchText}</div> : null;
}

export function CandidateLayer<T>({ ref, position, ...props }: CandidateLayerProps<T>) {
  const { value, idText } = props;
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const list = event.currentTarget;
    if (list.scrollHeight - list.scrollTop - list.clientHeight < LOAD_MORE_THRESHOLD_PX) props.onNearEnd();
  };
  return createPortal(
    <div
      ref={ref}
      style={{ left: position.left, top: position.top, width: position.width }}
      className="fixed z-80 rounded-md border border-gray-700 bg-gray-950 text-sm text-gray-100 shadow-lg"
    >
      <div role="listbox" className="max-h-56 overflow-y-auto py-1" onScroll={onScroll}>
        <button type="button" className={rowClass} onClick={() => props.onPick('')}>
          <span className="truncate text-gray-300">{props.emptyLabel}</span>
          {value === '' ? <Check size={15} className="shrink-0 text-blue-300" /> : null}
        </button>
        {props.items.map((record) => {
          const id = idText(record);
          return (
            <CandidateRow
              key={id}
              record={record}
              id={id}
              selected={id === value}
              getLabel={props.getLabel}
              getMetaLabel={props.getMetaLabel}
              onPick={props.onPick}
            />
          );
        })}
        <ListStatus loading={props.loading} empty={props.items.length === 0} noMatchText={props.noMatchText} />
        {props.error ? <div className="px-3 py-2 text-red-300">{props.error}</div> : null}
      </div>
    </div>,
    document.body,
  );
}
