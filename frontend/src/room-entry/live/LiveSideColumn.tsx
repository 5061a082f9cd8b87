// The live layout's side column: situation summary, voice panel with the game's pause or
// resume button, the exception panel, the drawer buttons and the stop button.
import { RefreshCw } from 'lucide-react';
import type { ReactNode } from 'react';
import { EVENT_LOG_TEXTS } from './cockpit/EventLogDrawer';
import { isEnded, statusLabel } from '../session/derived';
import { SituationSummary } from './SituationSummary';
import { VoicePanel } from '../voice/VoicePanel';
import type { LiveViewProps } from './LiveView';

/** Sends one game control; disabled while controls are not allowed, or the audio is not ready. */
function ControlButton({
  props,
  operation,
  needsAudio = false,
  className,
  children,
}: {
  props: LiveViewProps;
  operation: string;
  needsAudio?: boolean;
  className: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={className}
      disabled={!props.controlAllowed || (needsAudio && !props.audioReady)}
      onClick={() => props.control(operation)}
    >
      {children}
    </button>
  );
}

function GameControl({ props }: { props: LiveViewProps }) {
  const status = props.snapshot.session.status;
  if (status === 'paused') {
    return (
      <ControlButton props={props} operation="resume" needsAudio className="admin-button-success">
        继续游戏
      </ControlButton>
    );
  }
  if (status === 'running') {
    return (
      <ControlButton props={props} operation="pause" className="admin-button-secondary">
        暂停游戏
      </ControlButton>
    );
  }
  return (
    <button type="button" className="admin-button-success" onClick={props.onPrepareNext}>
      准备下一场
    </button>
  );
}

function ExceptionPanel({ props }: { props: LiveViewProps }) {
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
          <ControlButton props={props} operation="retry" needsAudio className="admin-button-secondary">
            重试主持
          </ControlButton>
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
        <ControlButton props={props} operation="stop" className="admin-button-danger w-full">
          结束并归档本局
        </ControlButton>
      ) : null}
    </aside>
  );
}
