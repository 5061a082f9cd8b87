// The event log drawer: the session's entries, newest first, each with its business time.
import { useSyncExternalStore } from 'react';
import { formatBusinessTime } from '../../shared/businessTime';
import { DrawerFrame } from '../../shared/DrawerFrame';
import type { EventKind, EventLog } from './eventLog';

export const EVENT_LOG_TEXTS = {
  title: '事件日志',
  button: '事件日志',
  empty: '本场还没有记录。',
  hint: (limit: number) => `业务时间（UTC+8），保留最新 ${limit} 条。`,
  kinds: { notice: '连接', voice: '语音', control: '操作', feed: '数据' } satisfies Record<EventKind, string>,
  controls: {
    start: '开始游戏',
    pause: '暂停游戏',
    resume: '继续游戏',
    retry: '重试主持',
    stop: '结束并归档本局',
  } as Record<string, string>,
  controlPressed: (name: string) => `主持操作：${name}`,
  controlFailed: (name: string, text: string) => `${name}未完成：${text}`,
  runtimeFailed: (text: string) => `事件连接失败：${text}`,
  auditFailed: (text: string) => `决策记录读取失败：${text}`,
  runtimeBack: '事件连接已恢复',
  auditBack: '决策记录已恢复',
  microphoneOn: '主持开启现场收音',
  microphoneOff: '主持关闭现场收音',
  muted: '主持将播报静音',
  unmuted: '主持取消播报静音',
  volume: (percent: number) => `主持将播报音量调到 ${percent}%`,
  repeats: (count: number) => `×${count}`,
} as const;

const kindStyles: Record<EventKind, string> = {
  notice: 'text-sky-300',
  voice: 'text-emerald-300',
  control: 'text-amber-300',
  feed: 'text-red-300',
};

export interface EventLogDrawerProps {
  log: EventLog;
  /** How many entries the log keeps, for the drawer's hint. */
  limit: number;
  onClose: () => void;
}

export function EventLogDrawer({ log, limit, onClose }: EventLogDrawerProps) {
  const entries = useSyncExternalStore(log.subscribe, log.entries);
  return (
    <DrawerFrame title={EVENT_LOG_TEXTS.title} onClose={onClose}>
      <p className="text-xs text-gray-500">{EVENT_LOG_TEXTS.hint(limit)}</p>
      {entries.length === 0 ? (
        <p className="text-gray-400">{EVENT_LOG_TEXTS.empty}</p>
      ) : (
        <ol aria-label={EVENT_LOG_TEXTS.title} className="space-y-1">
          {entries.map((entry) => (
            <li key={entry.seq} className="flex gap-2 rounded border border-gray-800 px-2 py-1">
              <time className="shrink-0 font-mono text-xs text-gray-500" dateTime={new Date(entry.at).toISOString()}>
                {formatBusinessTime(entry.at)}
              </time>
              <span className={`shrink-0 text-xs ${kindStyles[entry.kind]}`}>{EVENT_LOG_TEXTS.kinds[entry.kind]}</span>
              <span className="min-w-0 break-words text-gray-200">{entry.text}</span>
              {entry.count > 1 ? (
                <span className="ml-auto shrink-0 rounded bg-gray-800 px-1.5 text-xs text-gray-300">
                  {EVENT_LOG_TEXTS.repeats(entry.count)}
                </span>
              ) : null}
            </li>
          ))}
        </ol>
      )}
    </DrawerFrame>
  );
}
