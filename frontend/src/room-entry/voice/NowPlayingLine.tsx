// The line the room hears now, with elapsed and total time of its audio, and the next queued one.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import type { QueueItem } from '../types';
import { formatPlayTime, nowPlaying } from './nowPlaying';
import type { PlayingTime, RoomSpeakers } from '../roomSpeakers';

export const NOW_PLAYING_TEXTS = {
  region: '当前播报',
  playing: '正在播报：',
  next: '下一条：',
  time: (elapsed: string, total: string) => `${elapsed} / ${total}`,
} as const;

/** How often the elapsed time is read from the playing element. */
const TIME_REFRESH_MS = 250;

function usePlayingTime(speakers: RoomSpeakers, active: boolean): PlayingTime | null {
  const [time, setTime] = useState<PlayingTime | null>(null);
  useEffect(() => {
    if (!active) return;
    const read = () => setTime(speakers.playingTime());
    read();
    const timer = window.setInterval(read, TIME_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [speakers, active]);
  return active ? time : null;
}

/** One queued line: its label, then its whole text, wrapped to the width. */
function QueueLine({
  label,
  text,
  playing,
  children,
}: {
  label: string;
  text: string;
  playing: boolean;
  children?: ReactNode;
}) {
  return (
    <p className={playing ? 'flex items-baseline gap-2' : 'flex items-baseline gap-2 text-gray-400'}>
      <span className={playing ? 'shrink-0 whitespace-nowrap text-emerald-300' : 'shrink-0 whitespace-nowrap'}>
        {label}
      </span>
      <span
        className={
          playing
            ? 'min-w-0 flex-1 break-words whitespace-pre-wrap text-gray-100'
            : 'min-w-0 flex-1 break-words whitespace-pre-wrap'
        }
      >
        {text}
      </span>
      {children}
    </p>
  );
}

export function NowPlayingLine({ queue, speakers }: { queue: readonly QueueItem[]; speakers: RoomSpeakers }) {
  const { playing, next } = useMemo(() => nowPlaying(queue), [queue]);
  const time = usePlayingTime(speakers, playing !== null);
  if (!playing && !next) return null;
  return (
    <div aria-label={NOW_PLAYING_TEXTS.region} role="group" className="space-y-1 text-sm">
      {playing ? (
        <QueueLine label={NOW_PLAYING_TEXTS.playing} text={playing.text} playing>
          <span data-testid="now-playing-time" className="shrink-0 font-mono text-xs text-gray-400">
            {NOW_PLAYING_TEXTS.time(
              formatPlayTime(time?.elapsedSeconds ?? 0),
              formatPlayTime(time?.totalSeconds ?? null),
            )}
          </span>
        </QueueLine>
      ) : null}
      {next ? <QueueLine label={NOW_PLAYING_TEXTS.next} text={next.text} playing={false} /> : null}
    </div>
  );
}
