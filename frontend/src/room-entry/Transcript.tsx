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

export const Transcript = memo(function Transcript({ snapshot }: { snapshot: RuntimeSnapshot }) {
  const entries = useMemo(() => snapshotTranscript(snapshot), [snapshot]);
  const speakers = useMemo(() => {
    const seatNames = new Map<unknown, string>();
    for (const seat of snapshot.package?.content?.seats ?? []) seatNames.set(seat.seatId, seat.name);
    const names = new Map<unknown, string>();
    for (const p of snapshot.participants ?? []) {
      const seatName = p.seatId != null && p.seatId !== '' ? seatNames.get(p.seatId) : undefined;
      names.set(p.participantId, seatName ?? p.nickname ?? '');
    }
    return names;
  }, [snapshot]);

  return (
    <section
      aria-label="对话字幕"
      className="min-h-0 overflow-y-auto rounded-lg border border-gray-800 bg-gray-950/60 p-3"
    >
      {entries.length === 0 ? (
        <p className="py-12 text-center text-sm text-gray-500">开始对话后，字幕将显示在这里…</p>
      ) : (
        <div className="space-y-3">
          {entries.map((entry) =>
            entry.kind === 'message' ? (
              <MessageBubble
                key={entry.key}
                text={entry.message.text}
                isPublic={entry.message.audience?.public !== false}
              />
            ) : (
              <QuestionBubble
                key={entry.key}
                receivedAt={entry.question.event.receivedAt}
                speaker={speakers.get(entry.question.event.participantId) ?? ''}
                privateChat={entry.question.event.type === 'private_chat'}
                text={entry.question.event.text}
              />
            ),
          )}
        </div>
      )}
    </section>
  );
});
