// The live layout's side column: situation summary, voice panel with the game's pause or
// resume button, the exception panel, the drawer buttons and the stop button.
import { RefreshCw } from 'lucide-react';
import { EVENT_LOG_TEXTS } from './cockpit/EventLogDrawer';
import { isEnded, statusLabel } from '../session/derived';
import { SituationSummary } from './SituationSummary';
import { VoicePanel } from '../voice/VoicePanel';
import type { LiveViewProps } from './LiveView';

function GameControl({ props }: { props: LiveViewProps }) {
  const { controlAllowed, audioReady } = props;
  const status = props.snapshot.session.status;
  if (status === 'paused') {
    return (
      <button
        type="button"
        className="admin-button-success"
        disabled={!controlAllowed || !audioReady}
        onClick={() => props.control('resume')}
      >
        继续游戏
      </button>
    );
  }
  if (status === 'running') {
    return (
      <button
        type="button"
        className="admin-button-secondary"
        disabled={!controlAllowed}
        onClick={() => props.control('pause')}
      >
        暂停游戏
      </button>
    );
  }
  return (
    <button type="button" className="admin-button-success" onClick={props.onPrepareNext}>
      准备下一场
    </button>
  );
}

function ExceptionPanel({ props }: { props: LiveViewProps }) {
  const { controlAllowed, audioReady } = props;
  const status = props.snapshot.session.status;
  return (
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
  );
}

function DrawerButtons({ onDrawer }: { onDrawer: LiveViewProps['onDrawer'] }) {
  return (
    <div className="grid grid-cols-2 gap-2">
      <button type="button" className="admin-button-secondary" onClick={() => onDrawer('plan')}>
        阶段计划
      </button>
      <button type="button" className="admin-button-secondary" onClick={() => onDrawer('prompt')}>
        Prompt 快照
      </button>
      <button type="button" className="admin-button-secondary col-span-2" onClick={() => onDrawer('materials')}>
        本场资料与角色
      </button>
      <button type="button" className="admin-button-secondary col-span-2" onClick={() => onDrawer('log')}>
        {EVENT_LOG_TEXTS.button}
      </button>
    </div>
  );
}

export function LiveSideColumn({ props }: { props: LiveViewProps }) {
  const { voice } = props;
  return (
    <aside className="min-h-0 space-y-3 overflow-y-auto">
      <SituationSummary decisions={props.decisions} />
      {voice ? <VoicePanel voice={voice} gameControl={<GameControl props={props} />} /> : null}
      <ExceptionPanel props={props} />
      <DrawerButtons onDrawer={props.onDrawer} />
      {!isEnded(props.snapshot.session.status) ? (
        <button
          type="button"
          className="admin-button-danger w-full"
          disabled={!props.controlAllowed}
          onClick={() => props.control('stop')}
        >
          结束并归档本局
        </button>
      ) : null}
    </aside>
  );
}
