// The live layout: header with status tiles, pause banner, activity timers, transcript and the
// side column with summary, voice panel, exception panel, drawer buttons and the stop button.
import { Clock, Pause, Radio, RefreshCw, Volume2 } from 'lucide-react';
import { useMemo, useSyncExternalStore } from 'react';
import { CockpitDrawer, isCockpitDrawer, type CockpitDrawerKind } from './cockpit/CockpitDrawers';
import { EVENT_LOG_TEXTS } from './cockpit/EventLogDrawer';
import type { EventLog } from './cockpit/eventLog';
import { InactivityBadge } from './cockpit/InactivityBadge';
import { tableActivityMark } from './cockpit/inactivity';
import { RosterTile } from './cockpit/RosterDrawer';
import {
  enteredPlayers,
  formatRemaining,
  isEnded,
  openActivities,
  documentTitles,
  phaseText,
  readyTablets,
  statusLabel,
} from '../session/derived';
import { useRoomServices } from '../services';
import { SessionDrawer, type SessionDrawerKind } from './SessionDrawer';
import { SituationSummary } from './SituationSummary';
import { Transcript } from './Transcript';
import { UnsentInputs } from '../voice/UnsentInputs';
import type { Decision, Room, RuntimeSnapshot } from '../types';
import { VoicePanel, type VoiceHandle, type VoiceStatus } from '../voice/VoicePanel';

export type DrawerKind = SessionDrawerKind | CockpitDrawerKind;

export interface LiveViewProps {
  room: Room | null;
  snapshot: RuntimeSnapshot;
  decisions: Decision[];
  seats: number | null;
  audioReady: boolean;
  eventsConnected: boolean;
  runtimeFailed: boolean;
  controlAllowed: boolean;
  voiceStatus: VoiceStatus;
  voice: VoiceHandle | null;
  drawer: DrawerKind | null;
  onDrawer: (drawer: DrawerKind | null) => void;
  /** The session's event log. */
  eventLog: EventLog;
  onPrepareNext: () => void;
  control: (operation: string) => void;
}

function Tile({ icon, title, value }: { icon: React.ReactNode; title: string; value: string }) {
  return (
    <div className="flex items-center gap-2 rounded-md border border-gray-800 bg-gray-900 px-3 py-2">
      {icon}
      <div>
        <p className="text-xs text-gray-500">{title}</p>
        <p className="text-sm font-medium text-gray-100">{value}</p>
      </div>
    </div>
  );
}

/** Changes whenever the table does something: snapshot and decisions, or a filed voice input. */
function useActivityMark(props: LiveViewProps): string {
  const { eventLog, snapshot, decisions } = props;
  const filedVoice = useSyncExternalStore(eventLog.subscribe, () => eventLog.newestSeq('voice'));
  return `${tableActivityMark(snapshot, decisions)}|${filedVoice}`;
}

export function LiveView(props: LiveViewProps) {
  const { room, snapshot, seats, audioReady, eventsConnected, controlAllowed, voice } = props;
  const { env } = useRoomServices();
  const status = snapshot.session.status;
  const activityMark = useActivityMark(props);
  const phase = useMemo(() => phaseText(snapshot, seats), [snapshot, seats]);
  const entered = useMemo(() => enteredPlayers(snapshot).length, [snapshot]);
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
  const seatTotal = seats ?? 0;
  const resume = () => props.control('resume');

  let gameControl: React.ReactNode;
  if (status === 'paused') {
    gameControl = (
      <button type="button" className="admin-button-success" disabled={!controlAllowed || !audioReady} onClick={resume}>
        继续游戏
      </button>
    );
  } else if (status === 'running') {
    gameControl = (
      <button
        type="button"
        className="admin-button-secondary"
        disabled={!controlAllowed}
        onClick={() => props.control('pause')}
      >
        暂停游戏
      </button>
    );
  } else {
    gameControl = (
      <button type="button" className="admin-button-success" onClick={props.onPrepareNext}>
        准备下一场
      </button>
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <header className="grid gap-3 rounded-lg border border-gray-800 bg-gray-950/80 p-3 lg:grid-cols-[1.15fr_1fr_1fr]">
        <div className="min-w-0 space-y-1">
          <p className="text-xs text-gray-500">主持控制台</p>
          <h1 className="truncate text-lg font-semibold text-white">
            {room?.name ?? ''} · {phase}
          </h1>
          <div className="flex flex-wrap gap-2 text-xs text-gray-300">
            <span className="rounded-full border border-gray-700 px-2 py-0.5">剧本：{room?.scriptName ?? ''}</span>
            <span className="rounded-full border border-gray-700 px-2 py-0.5">
              场次：{snapshot.session.gameSessionId}
            </span>
            <span className="rounded-full border border-gray-700 px-2 py-0.5">版本：v{snapshot.session.revision}</span>
          </div>
        </div>
        <div className="grid grid-cols-3 gap-2">
          <Tile
            icon={
              <Radio size={18} className={eventsConnected ? 'text-emerald-400' : 'text-red-400'} aria-hidden="true" />
            }
            title="事件"
            value={eventsConnected ? '已连接' : '未连接'}
          />
          <Tile
            icon={
              <Volume2 size={18} className={audioReady ? 'text-emerald-400' : 'text-amber-400'} aria-hidden="true" />
            }
            title="音频"
            value={audioReady ? '已就绪' : '未就绪'}
          />
          <div className="rounded-md border border-gray-800 bg-gray-900 px-3 py-2">
            <p className="text-sm font-medium text-gray-100">
              {entered}/{seatTotal}
            </p>
            <p className="text-xs text-gray-300">玩家</p>
            <p className="text-xs text-gray-500">已入场平板</p>
          </div>
          <RosterTile ready={readyTablets(snapshot)} seats={seatTotal} onOpen={() => props.onDrawer('roster')} />
          {!isEnded(status) ? (
            <InactivityBadge activityMark={activityMark} paused={status !== 'running'} now={env.now} />
          ) : null}
        </div>
        <div className="space-y-1">
          <p className="text-2xl font-semibold text-white">{statusLabel(status)}</p>
          {status === 'running' ? <p className="text-sm text-gray-400">{phase}</p> : null}
          {status === 'paused' ? <p className="text-sm text-gray-400">从当前进度继续游戏</p> : null}
        </div>
      </header>

      {status === 'paused' ? (
        <section className="flex flex-wrap items-center gap-3 rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2">
          <Pause size={18} className="text-amber-400" aria-hidden="true" />
          <p className="font-medium text-amber-100">人工暂停</p>
          <p className="text-sm text-amber-200">本场计时与主持推进已暂停，恢复后继续当前进度。</p>
          <button
            type="button"
            className="admin-button-success ml-auto"
            disabled={!controlAllowed || !audioReady}
            onClick={resume}
          >
            立即恢复
          </button>
        </section>
      ) : null}

      {timers.length > 0 ? (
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
      ) : null}

      <div className="grid min-h-0 flex-1 gap-3 xl:grid-cols-[minmax(0,3fr)_minmax(380px,2fr)] xl:grid-rows-[minmax(0,1fr)]">
        <div className="grid min-h-0 grid-rows-[minmax(0,1fr)_auto] gap-2">
          <Transcript snapshot={snapshot} />
          <UnsentInputs inputs={voice?.state.unsent ?? []} />
        </div>
        <aside className="min-h-0 space-y-3 overflow-y-auto">
          <SituationSummary decisions={props.decisions} />
          {voice ? <VoicePanel voice={voice} gameControl={gameControl} /> : null}
          <details className="rounded-lg border border-gray-800 bg-gray-900/60 px-3 py-2">
            <summary className="flex cursor-pointer items-center justify-between gap-2 text-sm">
              <span className="flex items-center gap-1.5 text-gray-200">
                <RefreshCw size={14} aria-hidden="true" />
                异常处理
              </span>
              <span className="text-gray-400">{props.runtimeFailed ? '连接中断' : statusLabel(status)}</span>
            </summary>
            <div className="space-y-2 pt-2 text-sm">
              <p className="text-gray-300">{props.voiceStatus.message}</p>
              {status === 'paused' ? (
                <button
                  type="button"
                  className="admin-button-secondary"
                  disabled={!controlAllowed || !audioReady}
                  onClick={() => props.control('retry')}
                >
                  重试主持
                </button>
              ) : null}
            </div>
          </details>
          <div className="grid grid-cols-2 gap-2">
            <button type="button" className="admin-button-secondary" onClick={() => props.onDrawer('plan')}>
              阶段计划
            </button>
            <button type="button" className="admin-button-secondary" onClick={() => props.onDrawer('prompt')}>
              Prompt 快照
            </button>
            <button
              type="button"
              className="admin-button-secondary col-span-2"
              onClick={() => props.onDrawer('materials')}
            >
              本场资料与角色
            </button>
            <button type="button" className="admin-button-secondary col-span-2" onClick={() => props.onDrawer('log')}>
              {EVENT_LOG_TEXTS.button}
            </button>
          </div>
          {!isEnded(status) ? (
            <button
              type="button"
              className="admin-button-danger w-full"
              disabled={!controlAllowed}
              onClick={() => props.control('stop')}
            >
              结束并归档本局
            </button>
          ) : null}
        </aside>
      </div>

      {isCockpitDrawer(props.drawer) ? (
        <CockpitDrawer
          kind={props.drawer}
          snapshot={snapshot}
          log={props.eventLog}
          onClose={() => props.onDrawer(null)}
        />
      ) : props.drawer ? (
        <SessionDrawer
          kind={props.drawer}
          snapshot={snapshot}
          decisions={props.decisions}
          seats={seats}
          resourcesReady={audioReady}
          onClose={() => props.onDrawer(null)}
        />
      ) : null}
    </div>
  );
}
