// Header bar and centre panel of the phases before the session runs.
import { Link } from '@tanstack/react-router';
import { ArrowLeft, Info, Play } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { CockpitDrawer, isCockpitDrawer } from './CockpitDrawers';
import { EVENT_LOG_TEXTS } from '../eventLog/EventLogDrawer';
import type { EventLog } from '../eventLog/eventLog';
import { RosterTile } from './RosterDrawer';
import { emptySeatNames, readyTablets } from '../feeds/derived';
import type { GameControls } from './gameControls';
import type { DrawerKind } from './LiveView';
import type { Room, RuntimeSnapshot, SessionRef } from '../types';
import { VoicePanel, type VoiceHandle, type VoiceStatus } from '../voice/VoicePanel';

export interface PreparationViewProps {
  room: Room | null;
  session: SessionRef | null;
  snapshot: RuntimeSnapshot | null;
  seats: number | null;
  eventsConnected: boolean;
  controls: GameControls;
  /** A preparation or a control runs. */
  busy: boolean;
  pendingPrepare: boolean;
  noMicrophone: boolean;
  voiceStatus: VoiceStatus;
  voice: VoiceHandle | null;
  onNoMicrophone: (value: boolean) => void;
  onPrepare: () => void;
  drawer: DrawerKind | null;
  onDrawer: (drawer: DrawerKind | null) => void;
  eventLog: EventLog;
}

export function Chip({ children }: { children: ReactNode }) {
  return (
    <span className="inline-flex h-7 items-center rounded-full border border-gray-700 bg-gray-900 px-2.5 text-xs text-gray-300">
      {children}
    </span>
  );
}

function roomHasScript(room: Room | null): boolean {
  return room?.scriptId != null && room.scriptId !== undefined;
}

/** What stands between a preparing session and its start, besides a running action. */
function startState({ snapshot, seats, controls }: PreparationViewProps) {
  const ready = readyTablets(snapshot);
  const emptySeats = emptySeatNames(snapshot);
  const tabletsReady = ready >= (seats ?? 0) && emptySeats.length === 0;
  return { ready, emptySeats, tabletsReady, startable: controls.audioReady && tabletsReady };
}

/** Prepare (or retry it) before there is a session; start once it is preparing. */
function PreparationAction(props: PreparationViewProps) {
  const { room, session, snapshot } = props;
  if (room === null || session === null) {
    return (
      <button
        type="button"
        className="admin-button-success"
        disabled={props.busy || !roomHasScript(room)}
        onClick={props.onPrepare}
      >
        <Play size={16} fill="currentColor" aria-hidden="true" />
        {props.pendingPrepare ? '重试准备' : '准备游戏'}
      </button>
    );
  }
  if (snapshot?.session.status !== 'preparing') return null;
  return <StartAction {...props} />;
}

/** "开始游戏", with the seats that still wait for a player beside it. */
function StartAction(props: PreparationViewProps) {
  const emptySeatsId = useId();
  const { ready, emptySeats, startable } = startState(props);
  return (
    <>
      {emptySeats.length > 0 ? (
        <span id={emptySeatsId} className="text-xs text-amber-300">
          待入座：{emptySeats.join('、')}
        </span>
      ) : null}
      <button
        type="button"
        className="admin-button-success"
        disabled={!props.controls.controlAllowed || !startable}
        aria-describedby={emptySeats.length > 0 ? emptySeatsId : undefined}
        onClick={() => props.controls.control('start')}
      >
        <Play size={16} fill="currentColor" aria-hidden="true" />
        开始游戏
        <span className="text-xs font-normal opacity-80">
          资源 {ready}/{props.seats ?? 0}
        </span>
      </button>
    </>
  );
}

function NoMicrophoneToggle({ noMicrophone, voiceStatus, onNoMicrophone }: PreparationViewProps) {
  return (
    <>
      <label className="inline-flex items-center gap-1.5 text-sm text-gray-300">
        <input
          type="checkbox"
          checked={noMicrophone}
          disabled={voiceStatus.active || voiceStatus.busy}
          onChange={(event) => onNoMicrophone(event.target.checked)}
        />
        不使用麦克风
      </label>
      <span
        role="img"
        aria-label="不收音也能开场，文字问答和公开播报继续可用"
        title="不收音也能开场，文字问答和公开播报继续可用"
        className="text-gray-500"
      >
        <Info size={16} aria-hidden="true" />
      </span>
    </>
  );
}

function seatsChip(room: Room | null, seats: number | null): string {
  if (seats !== null) return `角色 ${seats}人`;
  // Without a script there are no roles to load.
  return room !== null && !roomHasScript(room) ? '角色未定' : '角色加载中';
}

function PreparationHeader(props: PreparationViewProps) {
  const { room, snapshot, seats, eventsConnected } = props;
  const { audioReady } = props.controls;
  return (
    <header className="flex flex-wrap items-center gap-2 rounded-lg border border-gray-800 bg-gray-950/80 px-3 py-2">
      <h1 className="mr-2 text-lg font-semibold text-white">{room ? room.name : '正在读取房间…'}</h1>
      <Chip>{seatsChip(room, seats)}</Chip>
      <Chip>剧本 {room?.scriptName ?? ''}</Chip>
      <Chip>事件{eventsConnected ? '已连接' : '未连接'}</Chip>
      <Chip>音频{audioReady ? '已就绪' : '未连接'}</Chip>
      <span className="hidden h-6 w-px bg-gray-800 lg:block" aria-hidden="true" />
      <NoMicrophoneToggle {...props} />
      {snapshot ? (
        <>
          <RosterTile ready={readyTablets(snapshot)} seats={seats ?? 0} onOpen={() => props.onDrawer('roster')} />
          <button type="button" className="admin-button-secondary" onClick={() => props.onDrawer('log')}>
            {EVENT_LOG_TEXTS.button}
          </button>
        </>
      ) : null}
      <div className="ml-auto flex items-center gap-2">
        <Link to="/rooms" className="admin-button-secondary">
          <ArrowLeft size={16} aria-hidden="true" />
          返回
        </Link>
        <PreparationAction {...props} />
      </div>
    </header>
  );
}

/** The panel's line: where the preparation stands. */
function preparationLine(props: PreparationViewProps): string {
  if (!props.snapshot) {
    return roomHasScript(props.room) || props.room === null
      ? '当前没有活跃场次，可以直接开始新游戏。'
      : '当前没有活跃场次。';
  }
  if (!props.controls.audioReady) return '正在准备本场资源，完成后点击开始游戏。';
  return startState(props).tabletsReady ? '本场资源已就绪，可以开始游戏。' : '本机资源已就绪，等待玩家平板准备和入座。';
}

/** The hint under the script; the voice link's status is not repeated here while its panel shows it below. */
function preparationHint(
  { snapshot, voice }: PreparationViewProps,
  hasScript: boolean,
  voiceStatus: VoiceStatus,
): string {
  if (snapshot) return voice ? '' : voiceStatus.message;
  if (hasScript) return '点击准备游戏，提前准备本场资料。';
  return '请先在后台绑定剧本。';
}

function PreparationPanel(props: PreparationViewProps) {
  const { room, voiceStatus, pendingPrepare } = props;
  const hasScript = roomHasScript(room);
  const hint = preparationHint(props, hasScript, voiceStatus);
  return (
    <section className="mx-auto flex w-full max-w-xl flex-col items-center gap-3 rounded-lg border border-gray-800 bg-gray-950/60 p-6 text-center">
      <div className="text-5xl" aria-hidden="true">
        🎮
      </div>
      <h2 className="text-xl font-semibold text-white">准备开始游戏</h2>
      <p className="text-sm text-gray-400">{preparationLine(props)}</p>
      <div className="w-full rounded-md border border-gray-800 bg-gray-900 px-4 py-3 text-left text-sm">
        <p className="text-gray-200">剧本：{hasScript ? (room?.scriptName ?? '') : '尚未绑定'}</p>
        {hint ? <p className="mt-1 text-gray-400">{hint}</p> : null}
      </div>
      {pendingPrepare ? <p className="text-sm text-amber-400">准备结果尚未确认，请重试原请求。</p> : null}
    </section>
  );
}

export function PreparationView(props: PreparationViewProps) {
  const { snapshot, voice } = props;
  return (
    <>
      <PreparationHeader {...props} />

      <PreparationPanel {...props} />

      {snapshot && voice ? (
        <div className="mx-auto w-full max-w-md">
          <VoicePanel voice={voice} />
        </div>
      ) : null}

      {snapshot && isCockpitDrawer(props.drawer) ? (
        <CockpitDrawer
          kind={props.drawer}
          snapshot={snapshot}
          log={props.eventLog}
          onClose={() => props.onDrawer(null)}
        />
      ) : null}
    </>
  );
}
