// The line the room hears now, with elapsed and total time of its audio, and the next queued one.
import { useEffect, useMemo, useState } from 'react';
import type { QueueItem } from '../../types';
import { formatPlayTime, nowPlaying } from './nowPlaying';
import type { PlayingTime, RoomSpeakers } from './roomSpeakers';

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

export function NowPlayingLine({ queue, speakers }: { queue: readonly QueueItem[]; speakers: RoomSpeakers }) {
  const { playing, next } = useMemo(() => nowPlaying(queue), [queue]);
  const time = usePlayingTime(speakers, playing !== null);
  if (!playing && !next) return null;
  return (
    <div aria-label={NOW_PLAYING_TEXTS.region} role="group" className="space-y-1 text-sm">
      {playing ? (
        <p className="flex items-baseline gap-2">
          <span className="shrink-0 text-emerald-300">{NOW_PLAYING_TEXTS.playing}</span>
          <span className="min-w-0 flex-1 truncate text-gray-100" title={playing.text}>
            {playing.text}
          </span>
          <span data-testid="now-playing-time" className="shrink-0 font-mono text-xs text-gray-400">
            {NOW_PLAYING_TEXTS.time(
              formatPlayTime(time?.elapsedSeconds ?? 0),
              formatPlayTime(time?.totalSeconds ?? null),
            )}
          </span>
        </p>
      ) : null}
      {next ? (
        <p className="flex items-baseline gap-2 text-gray-400">
          <span className="shrink-0">{NOW_PLAYING_TEXTS.next}</span>
          <span className="min-w-0 flex-1 truncate" title={next.text}>
            {next.text}
          </span>
        </p>
      ) : null}
    </div>
  );
}
