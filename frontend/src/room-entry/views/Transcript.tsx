// The transcript: the players' questions and the AI host's replies, in answer order, following
// the newest line while the host is at the bottom.
import { useVirtualizer, type Virtualizer } from '@tanstack/react-virtual';
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { formatBusinessTime } from '../../shared/businessTime';
import { pendingMessages } from '../feeds/feedHead';
import { withShortcut } from './show/shortcuts';
import { transcriptFrom, type TranscriptEntry } from './transcriptOrder';
import { PrefixMapper, TranscriptOrderCache } from './transcriptOrderCache';
import { TranscriptFollow, type FollowState } from './transcriptFollow';
import type { RuntimeSnapshot, Seat } from '../types';

const bubbleWidth = 'max-w-[85%] md:max-w-[70%]';

const MessageBubble = memo(function MessageBubble({
  text,
  isPublic,
  playing,
}: {
  text: string;
  isPublic: boolean;
  playing: boolean;
}) {
  // The line the room hears now carries a mark and a frame.
  const frame = playing ? 'bg-gray-800 ring-2 ring-emerald-400' : 'bg-gray-800';
  return (
    <div className="flex justify-start" data-playing={playing ? 'true' : undefined}>
      <div className={`${bubbleWidth} rounded-lg ${frame} px-3 py-2 text-base text-gray-100`}>
        {playing ? <p className="mb-1 text-xs font-medium text-emerald-300">{TRANSCRIPT_TEXT.playing}</p> : null}
        {isPublic ? null : <p className="mb-1 text-xs text-amber-300">仅提问玩家与主持可见</p>}
        <p className="whitespace-pre-wrap">{text}</p>
      </div>
    </div>
  );
});

const QuestionBubble = memo(function QuestionBubble({
  receivedAt,
  speaker,
  privateChat,
  text,
}: {
  receivedAt: string;
  speaker: string;
  privateChat: boolean;
  text: string;
}) {
  return (
    <div className="flex justify-end">
      <div className={`${bubbleWidth} rounded-lg bg-blue-600/80 px-3 py-2 text-base text-white`}>
        <p className="mb-1 text-xs text-blue-100">
          {formatBusinessTime(receivedAt)} · {speaker} · {privateChat ? '仅本人和主持可见' : '全桌公聊'}
        </p>
        <p className="whitespace-pre-wrap">{text}</p>
      </div>
    </div>
  );
});

// The older lines while their contents are on their way: the room they will take.
function PendingLines({ lines }: { lines: number }) {
  return <div aria-hidden="true" style={{ height: pendingHeight(lines) }} />;
}

/** What one bubble shows; equal rows draw the same bubble. */
export type TranscriptRow =
  | { kind: 'message'; key: string; text: string; isPublic: boolean }
  /** Stands for the transcript's first `lines` rows until their contents come. */
  | { kind: 'pending'; key: string; lines: number }
  | { kind: 'question'; key: string; text: string; receivedAt: string; speaker: string; privateChat: boolean };

function sameRow(a: TranscriptRow, b: TranscriptRow): boolean {
  if (a.kind === 'message' && b.kind === 'message') {
    return a.key === b.key && a.text === b.text && a.isPublic === b.isPublic;
  }
  if (a.kind === 'pending' && b.kind === 'pending') return a.key === b.key && a.lines === b.lines;
  if (a.kind === 'question' && b.kind === 'question') {
    return (
      a.key === b.key &&
      a.text === b.text &&
      a.receivedAt === b.receivedAt &&
      a.speaker === b.speaker &&
      a.privateChat === b.privateChat
    );
  }
  return false;
}

const RowView = memo(
  function RowView({ row, playing }: { row: TranscriptRow; playing: boolean }) {
    if (row.kind === 'pending') return <PendingLines lines={row.lines} />;
    return row.kind === 'message' ? (
      <MessageBubble text={row.text} isPublic={row.isPublic} playing={playing} />
    ) : (
      <QuestionBubble receivedAt={row.receivedAt} speaker={row.speaker} privateChat={row.privateChat} text={row.text} />
    );
  },
  (before, after) => before.playing === after.playing && sameRow(before.row, after.row),
);

/** The key of the newest message row with the text that plays now, or null. */
export function playingRowKey(rows: readonly TranscriptRow[], playingText: string | null): string | null {
  if (!playingText) return null;
  for (let i = rows.length - 1; i >= 0; i--) {
    const row = rows[i];
    if (row.kind === 'message' && row.text === playingText) return row.key;
  }
  return null;
}

/** The parts of a snapshot that the transcript shows. */
type TranscriptParts = Pick<RuntimeSnapshot, 'messages' | 'questions' | 'participants'> & {
  seats: Seat[] | null | undefined;
};

/** The speaker's name of each participant: the name of their seat, else their nickname. */
function speakerNames({ participants, seats }: Pick<TranscriptParts, 'participants' | 'seats'>) {
  const seatNames = new Map<unknown, string>();
  for (const seat of seats ?? []) seatNames.set(seat.seatId, seat.name);
  const speakers = new Map<unknown, string>();
  for (const p of participants ?? []) {
    const seatName = p.seatId != null && p.seatId !== '' ? seatNames.get(p.seatId) : undefined;
    speakers.set(p.participantId, seatName ?? p.nickname ?? '');
  }
  return speakers;
}

function entryRow(entry: TranscriptEntry, speakers: Map<unknown, string>): TranscriptRow {
  return entry.kind === 'message'
    ? {
        kind: 'message',
        key: entry.key,
        text: entry.message.text,
        isPublic: entry.message.audience?.public !== false,
      }
    : {
        kind: 'question',
        key: entry.key,
        text: entry.question.event.text,
        receivedAt: entry.question.event.receivedAt,
        speaker: speakers.get(entry.question.event.participantId) ?? '',
        privateChat: entry.question.event.type === 'private_chat',
      };
}

/** Texts of the transcript's own controls. */
export const TRANSCRIPT_TEXT = {
  empty: '开始对话后，字幕将显示在这里…',
  jumpToLatest: '回到最新',
  playing: '▶ 正在播报',
  unseen: (count: number) => `（${count} 条新内容）`,
} as const;

const ROW_GAP_PX = 12;
const ESTIMATED_ROW_PX = 64;
const OVERSCAN_ROWS = 6;
// As high as the rows it stands for before they are measured, gaps included.
const pendingHeight = (lines: number) => lines * (ESTIMATED_ROW_PX + ROW_GAP_PX) - ROW_GAP_PX;

/** How many lines the rows show, those still on their way included. */
export function transcriptLines(rows: readonly TranscriptRow[]): number {
  return rows.length > 0 && rows[0].kind === 'pending' ? rows.length - 1 + rows[0].lines : rows.length;
}

// Polls that change nothing the transcript shows (a timer's countdown) keep the same rows, as
// the feeds keep unchanged parts of the snapshot; a poll that brings new lines builds only their
// rows, however long the session.
export function useTranscriptRows(snapshot: RuntimeSnapshot): TranscriptRow[] {
  const { messages, questions, participants } = snapshot;
  const seats = snapshot.package?.content?.seats;
  const [cache] = useState(() => ({
    order: new TranscriptOrderCache(),
    rows: new PrefixMapper<TranscriptEntry, TranscriptRow>(),
  }));
  return useMemo(() => {
    const speakers = speakerNames({ participants, seats });
    // A head of a long session's first answer: its older lines stand as one block until they come.
    const pending = pendingMessages(messages ?? []);
    if (pending > 0) {
      const { before, entries } = transcriptFrom(messages ?? [], questions ?? [], pending);
      return [{ kind: 'pending', key: 'pending', lines: before }, ...entries.map((entry) => entryRow(entry, speakers))];
    }
    const entries = cache.order.update(messages ?? [], questions ?? []);
    return cache.rows.map(entries, (entry) => entryRow(entry, speakers), [participants, seats]);
  }, [cache, messages, questions, participants, seats]);
}

/** The follow rules and the state last shown of them; `publish` shows a change. */
function useFollowState() {
  const [follow] = useState(() => new TranscriptFollow());
  const [state, setState] = useState<FollowState>(() => follow.state());
  const publish = useCallback(() => {
    const next = follow.state();
    setState((held) => (held.following === next.following && held.unseen === next.unseen ? held : next));
  }, [follow]);
  return { follow, state, publish };
}

type RowVirtualizer = Virtualizer<HTMLDivElement, Element>;

// Callbacks that change only with the rows keep the virtualizer's measurements between renders.
function useVirtualizerOptions(rows: TranscriptRow[], scroller: RefObject<HTMLDivElement | null>) {
  const getItemKey = useCallback((index: number) => rows[index].key, [rows]);
  const estimateSize = useCallback(
    (index: number) => {
      const row = rows[index];
      return row.kind === 'pending' ? pendingHeight(row.lines) : ESTIMATED_ROW_PX;
    },
    [rows],
  );
  const getScrollElement = useCallback(() => scroller.current, [scroller]);
  return { count: rows.length, getScrollElement, estimateSize, getItemKey, overscan: OVERSCAN_ROWS, gap: ROW_GAP_PX };
}

function scrollToEnd(element: HTMLElement) {
  element.scrollTop = element.scrollHeight;
}

/**
 * The view itself changes size (a band above it comes or goes): while following, the newest
 * line stays in view.
 */
function useFollowOnResize(follow: TranscriptFollow, scroller: RefObject<HTMLDivElement | null>) {
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (!follow.state().following) return;
      follow.movedToEnd();
      scrollToEnd(element);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [follow, scroller]);
}

/** What new lines, the reader's scrolling and the jump button do to following the newest line. */
function useFollowing(lineCount: number, scroller: RefObject<HTMLDivElement | null>, totalSize: number) {
  const { follow, state, publish } = useFollowState();

  const moveToEnd = useCallback(() => {
    if (lineCount === 0) return;
    const element = scroller.current;
    if (!element) return;
    follow.movedToEnd();
    scrollToEnd(element);
  }, [follow, lineCount, scroller]);

  // New lines, and rows measured at their real height, move the view along while it follows.
  useLayoutEffect(() => {
    if (follow.lines(lineCount)) moveToEnd();
    publish();
  }, [follow, lineCount, totalSize, moveToEnd, publish]);

  useFollowOnResize(follow, scroller);

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    follow.scrolled(element.scrollHeight - element.scrollTop - element.clientHeight);
    publish();
  };
  const touched = () => follow.touched();
  const jump = () => {
    follow.jump();
    moveToEnd();
    publish();
  };
  return { state, onScroll, touched, jump };
}

function VirtualRows({
  rows,
  virtualizer,
  totalSize,
  playingKey,
}: {
  rows: TranscriptRow[];
  virtualizer: RowVirtualizer;
  totalSize: number;
  playingKey: string | null;
}) {
  return (
    <div className="relative w-full" style={{ height: totalSize }}>
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={item.key}
          ref={virtualizer.measureElement}
          data-index={item.index}
          className="absolute top-0 left-0 w-full"
          style={{ transform: `translateY(${item.start}px)` }}
        >
          <RowView row={rows[item.index]} playing={rows[item.index].key === playingKey} />
        </div>
      ))}
    </div>
  );
}

/** Every new jump request (not the count it starts with) jumps to the newest line. */
function useJumpRequests(jumpRequest: number, jump: () => void) {
  const seen = useRef(jumpRequest);
  const latestJump = useRef(jump);
  useLayoutEffect(() => {
    latestJump.current = jump;
  });
  useLayoutEffect(() => {
    if (jumpRequest === seen.current) return;
    seen.current = jumpRequest;
    latestJump.current();
  }, [jumpRequest]);
}

// Kept inside the scroller at the bottom of its view, so that the wheel over it still scrolls
// the list.
function JumpToLatest({ unseen, onJump }: { unseen: number; onJump: () => void }) {
  return (
    <div className="pointer-events-none sticky bottom-0 h-0">
      <button
        type="button"
        className="pointer-events-auto absolute bottom-0 left-1/2 -translate-x-1/2 rounded-full bg-blue-600 px-4 py-1.5 text-sm font-medium whitespace-nowrap text-white shadow-lg hover:bg-blue-500"
        title={withShortcut(TRANSCRIPT_TEXT.jumpToLatest, 'newestLine')}
        aria-keyshortcuts="J"
        onClick={onJump}
      >
        {TRANSCRIPT_TEXT.jumpToLatest}
        {unseen > 0 ? TRANSCRIPT_TEXT.unseen(unseen) : null}
      </button>
    </div>
  );
}

// Only the rows in view (and a few around them) are in the document; a new snapshot of a long
// session re-renders only rows whose content changed.
export const Transcript = memo(function Transcript({
  snapshot,
  playingText = null,
  jumpRequest = 0,
}: {
  snapshot: RuntimeSnapshot;
  /** The text of the line the room hears now. */
  playingText?: string | null;
  /** Counts the host's requests to jump to the newest line (a shortcut). */
  jumpRequest?: number;
}) {
  const rows = useTranscriptRows(snapshot);
  const playingKey = useMemo(() => playingRowKey(rows, playingText), [rows, playingText]);
  const scroller = useRef<HTMLDivElement>(null);
  // The page is built without the React compiler; the virtualizer's functions are read afresh on
  // every render.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer(useVirtualizerOptions(rows, scroller));
  const totalSize = virtualizer.getTotalSize();
  const { state, onScroll, touched, jump } = useFollowing(transcriptLines(rows), scroller, totalSize);
  useJumpRequests(jumpRequest, jump);
  return (
    <section
      aria-label="对话字幕"
      className="flex max-h-[70vh] min-h-0 flex-col rounded-lg border border-gray-800 bg-gray-950/60 xl:max-h-none"
    >
      <div
        ref={scroller}
        className="min-h-0 flex-1 overflow-y-auto p-3"
        onScroll={onScroll}
        onWheel={touched}
        onPointerDown={touched}
        onKeyDown={touched}
        onTouchStart={touched}
      >
        {rows.length === 0 ? (
          <p className="py-12 text-center text-sm text-gray-500">{TRANSCRIPT_TEXT.empty}</p>
        ) : (
          <VirtualRows rows={rows} virtualizer={virtualizer} totalSize={totalSize} playingKey={playingKey} />
        )}
        {state.following ? null : <JumpToLatest unseen={state.unseen} onJump={jump} />}
      </div>
    </section>
  );
});
