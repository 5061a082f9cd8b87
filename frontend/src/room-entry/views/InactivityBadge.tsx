// Time since the table last did something, neutral, yellow from three minutes, red from five.
import { Hourglass } from 'lucide-react';
import { useEffect, useState } from 'react';
import { formatIdle, inactivityLevel, type InactivityClock, type InactivityLevel } from './inactivity';

export const INACTIVITY_TEXTS = {
  title: '桌面静默',
  paused: '已暂停计时',
  hint: '距玩家或 AI 主持上次动态的时间；3 分钟起黄色，5 分钟起红色。',
} as const;

const levelStyles: Record<InactivityLevel, string> = {
  calm: 'border-gray-800 bg-gray-900 text-gray-100',
  warn: 'border-yellow-400/70 bg-yellow-400/15 text-yellow-200',
  alert: 'border-red-500/80 bg-red-500/20 text-red-200',
};

/** How often the shown time is brought up to date. */
const REFRESH_MS = 1000;

export function InactivityBadge({
  clock,
  activityMark,
  paused,
}: {
  /** The session's silence clock. */
  clock: InactivityClock;
  /** Changes whenever the table does something; null while not yet known. */
  activityMark: string | null;
  paused: boolean;
}) {
  const [, setTick] = useState(0);
  // Follows the inputs while rendering, so that the shown time starts over with the activity
  // itself, not a refresh later. The calls change nothing when repeated.
  if (paused) clock.pause();
  else clock.resume();
  if (activityMark !== null) clock.seen(activityMark);

  useEffect(() => {
    const timer = window.setInterval(() => setTick((tick) => tick + 1), REFRESH_MS);
    return () => window.clearInterval(timer);
  }, []);

  const idle = clock.idleMs();
  const level = inactivityLevel(idle);
  return (
    <div
      role="timer"
      aria-label={INACTIVITY_TEXTS.title}
      title={INACTIVITY_TEXTS.hint}
      data-level={level}
      className={`flex items-center gap-2 rounded-md border px-3 py-2 whitespace-nowrap ${levelStyles[level]}`}
    >
      <Hourglass size={18} aria-hidden="true" />
      <div>
        <p className="text-xs opacity-70">{INACTIVITY_TEXTS.title}</p>
        <p className="font-mono text-sm font-medium">
          {formatIdle(idle)}
          {paused ? <span className="ml-1 font-sans text-xs opacity-70">{INACTIVITY_TEXTS.paused}</span> : null}
        </p>
      </div>
    </div>
  );
}
