// The bands under the live header: the manual pause with its resume button, and the timers
// of the activities that run now.
import { Clock, Pause } from 'lucide-react';
import { useMemo } from 'react';
import { documentTitles, formatRemaining, openActivities } from '../feeds/derived';
import type { RuntimeSnapshot } from '../types';

export function PauseBand({ resumeAllowed, onResume }: { resumeAllowed: boolean; onResume: () => void }) {
  return (
    <section className="flex flex-wrap items-center gap-3 rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2">
      <Pause size={18} className="text-amber-400" aria-hidden="true" />
      <p className="font-medium text-amber-100">人工暂停</p>
      <p className="text-sm text-amber-200">本场计时与主持推进已暂停，恢复后继续当前进度。</p>
      <button type="button" className="admin-button-success ml-auto" disabled={!resumeAllowed} onClick={onResume}>
        立即恢复
      </button>
    </section>
  );
}

export function ActivityTimers({ snapshot }: { snapshot: RuntimeSnapshot }) {
  const status = snapshot.session.status;
  const timers = useMemo(() => {
    const titles = documentTitles(snapshot);
    return openActivities(snapshot)
      .filter((a) => a.remainingMs !== null && a.remainingMs !== undefined)
      .map((a) => ({
        key: String(a.activityId),
        title: titles.get(a.documentId) ?? '',
        remainingMs: a.remainingMs as number,
      }));
  }, [snapshot]);
  if (timers.length === 0) return null;
  return (
    <section className="rounded-lg border border-gray-800 bg-gray-950/60 px-3 py-2 text-sm">
      <p className="flex items-center gap-1.5 font-medium text-gray-200">
        <Clock size={16} aria-hidden="true" />
        当前环节计时
      </p>
      <ul className="mt-1 space-y-0.5 text-gray-300">
        {timers.map((timer) => (
          <li key={timer.key}>
            {timer.title} · {status === 'paused' ? '计时已冻结，剩余 ' : '剩余 '}
            {formatRemaining(timer.remainingMs)} · AI 根据实际完成情况推进
          </li>
        ))}
      </ul>
    </section>
  );
}
