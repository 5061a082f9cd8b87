// The transcript: the players' questions and the AI host's replies, in answer order.
import { memo, useMemo } from 'react';
import { formatBusinessTime } from '../shared/businessTime';
import { snapshotTranscript } from './transcript';
import type { RuntimeSnapshot } from './types';

const bubbleWidth = 'max-w-[85%] md:max-w-[70%]';

const MessageBubble = memo(function MessageBubble({ text, isPublic }: { text: string; isPublic: boolean }) {
  return (
    <div className="flex justify-start">
      <div className={`${bubbleWidth} rounded-lg bg-gray-800 px-3 py-2 text-base text-gray-100`}>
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

/** What one bubble shows; equal rows draw the same bubble. */
export type TranscriptRow =
  | { kind: 'message'; key: string; text: string; isPublic: boolean }
  | { kind: 'question'; key: string; text: string; receivedAt: string; speaker: string; privateChat: boolean };

function sameRow(a: TranscriptRow, b: TranscriptRow): boolean {
  if (a.kind === 'message' && b.kind === 'message') {
    return a.key === b.key && a.text === b.text && a.isPublic === b.isPublic;
  }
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

const BLOCK_ROWS = 50;

// Rows are drawn in blocks, and a block whose rows did not change is not drawn again, so a new
// snapshot of a long session costs little more than its new lines.
const TranscriptBlock = memo(
  function TranscriptBlock({ rows }: { rows: TranscriptRow[] }) {
    return (
      <>
        {rows.map((row) =>
          row.kind === 'message' ? (
            <MessageBubble key={row.key} text={row.text} isPublic={row.isPublic} />
          ) : (
            <QuestionBubble
              key={row.key}
              receivedAt={row.receivedAt}
              speaker={row.speaker}
              privateChat={row.privateChat}
              text={row.text}
            />
          ),
        )}
      </>
    );
  },
  (before, after) =>
    before.rows.length === after.rows.length && before.rows.every((row, i) => sameRow(row, after.rows[i])),
);

export function transcriptRows(snapshot: RuntimeSnapshot): TranscriptRow[] {
  const seatNames = new Map<unknown, string>();
  for (const seat of snapshot.package?.content?.seats ?? []) seatNames.set(seat.seatId, seat.name);
  const speakers = new Map<unknown, string>();
  for (const p of snapshot.participants ?? []) {
    const seatName = p.seatId != null && p.seatId !== '' ? seatNames.get(p.seatId) : undefined;
    speakers.set(p.participantId, seatName ?? p.nickname ?? '');
  }
  return snapshotTranscript(snapshot).map((entry) =>
    entry.kind === 'message'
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
        },
  );
}

export const Transcript = memo(function Transcript({ snapshot }: { snapshot: RuntimeSnapshot }) {
  const blocks = useMemo(() => {
    const rows = transcriptRows(snapshot);
    const grouped: TranscriptRow[][] = [];
    for (let at = 0; at < rows.length; at += BLOCK_ROWS) grouped.push(rows.slice(at, at + BLOCK_ROWS));
    return grouped;
  }, [snapshot]);

  return (
    <section
      aria-label="对话字幕"
      className="min-h-0 overflow-y-auto rounded-lg border border-gray-800 bg-gray-950/60 p-3"
    >
      {blocks.length === 0 ? (
        <p className="py-12 text-center text-sm text-gray-500">开始对话后，字幕将显示在这里…</p>
      ) : (
        <div className="space-y-3">
          {blocks.map((rows, index) => (
            <TranscriptBlock key={index} rows={rows} />
          ))}
        </div>
      )}
    </section>
  );
});
