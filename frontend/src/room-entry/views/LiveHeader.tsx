// The live layout's header: room, script, session and revision, the status tiles (events,
// audio, players, tablets, table inactivity) and the session's status in large type.
import { Radio, Volume2 } from 'lucide-react';
import { useMemo, useSyncExternalStore } from 'react';
import type { EventLog } from '../eventLog/eventLog';
import { InactivityBadge } from './InactivityBadge';
import { sessionInactivityClock, tableActivityMark } from './inactivity';
import { RosterTile } from './RosterDrawer';
import { enteredPlayers, isEnded, readyTablets, statusLabel } from '../feeds/derived';
import { useRoomServices } from '../services';
import type { Decision, Room, RuntimeSnapshot } from '../types';

export interface LiveHeaderProps {
  room: Room | null;
  snapshot: RuntimeSnapshot;
  /** The session's phase in words. */
  phase: string;
  seats: number | null;
  audioReady: boolean;
  eventsConnected: boolean;
  /** The session's decisions; null until the list has come once. */
  decisions: Decision[] | null;
  eventLog: EventLog;
  onRoster(): void;
}

function Tile({ icon, title, value }: { icon: React.ReactNode; title: string; value: string }) {
  return (
    <div className="flex items-center gap-2 rounded-md border border-gray-800 bg-gray-900 px-3 py-2 whitespace-nowrap">
      {icon}
      <div>
        <p className="text-xs text-gray-500">{title}</p>
        <p className="text-sm font-medium text-gray-100">{value}</p>
      </div>
    </div>
  );
}

/**
 * Changes whenever the table does something: snapshot and decisions, or a filed voice input;
 * null until the decision list has come, so that its first reply is not taken as an activity.
 */
function useActivityMark(eventLog: EventLog, snapshot: RuntimeSnapshot, decisions: Decision[] | null): string | null {
  const filedVoice = useSyncExternalStore(eventLog.subscribe, () => eventLog.newestSeq('voice'));
  return decisions === null ? null : `${tableActivityMark(snapshot, decisions)}|${filedVoice}`;
}

/** The session's silence clock, in the header while the session has not ended. */
function SilenceTile({ snapshot, decisions, eventLog }: Pick<LiveHeaderProps, 'snapshot' | 'decisions' | 'eventLog'>) {
  const { memory, wallClock } = useRoomServices();
  const paused = snapshot.session.status !== 'running';
  const activityMark = useActivityMark(eventLog, snapshot, decisions);
  const clock = sessionInactivityClock(memory, snapshot.session.gameSessionId, wallClock, paused);
  return <InactivityBadge clock={clock} activityMark={activityMark} paused={paused} />;
}

export function LiveHeader(props: LiveHeaderProps) {
  const { room, snapshot, phase, seats, audioReady, eventsConnected } = props;
  const status = snapshot.session.status;
  const entered = useMemo(() => enteredPlayers(snapshot).length, [snapshot]);
  const seatTotal = seats ?? 0;
  return (
    <header className="flex flex-wrap items-start gap-3 rounded-lg border border-gray-800 bg-gray-950/80 p-3">
      <div className="min-w-0 flex-[1.15_1_18rem] space-y-1">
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
      <div role="group" aria-label="场次状态" className="flex flex-wrap gap-2">
        <Tile
          icon={
            <Radio size={18} className={eventsConnected ? 'text-emerald-400' : 'text-red-400'} aria-hidden="true" />
          }
          title="事件"
          value={eventsConnected ? '已连接' : '未连接'}
        />
        <Tile
          icon={<Volume2 size={18} className={audioReady ? 'text-emerald-400' : 'text-amber-400'} aria-hidden="true" />}
          title="音频"
          value={audioReady ? '已就绪' : '未就绪'}
        />
        <div className="rounded-md border border-gray-800 bg-gray-900 px-3 py-2 whitespace-nowrap">
          <p className="text-sm font-medium text-gray-100">
            {entered}/{seatTotal}
          </p>
          <p className="text-xs text-gray-300">玩家</p>
          <p className="text-xs text-gray-500">已入场平板</p>
        </div>
        <RosterTile ready={readyTablets(snapshot)} seats={seatTotal} onOpen={props.onRoster} />
        {!isEnded(status) ? (
          <SilenceTile snapshot={snapshot} decisions={props.decisions} eventLog={props.eventLog} />
        ) : null}
      </div>
      <div className="min-w-0 flex-[1_1_10rem] space-y-1">
        <p className="text-2xl font-semibold whitespace-nowrap text-white">{statusLabel(status)}</p>
        {status === 'running' ? <p className="text-sm text-gray-400">{phase}</p> : null}
        {status === 'paused' ? <p className="text-sm text-gray-400">从当前进度继续游戏</p> : null}
      </div>
    </header>
  );
}
