// The live layout's side column: situation summary, voice panel, the exception panel and the
// drawer buttons. The show controls stand above it, in view.
import { RefreshCw } from 'lucide-react';
import { EVENT_LOG_TEXTS } from '../eventLog/EventLogDrawer';
import { statusLabel } from '../feeds/derived';
import type { SessionDrawerKind } from './SessionDrawer';
import { SituationSummary } from './SituationSummary';
import type { GameControls } from './gameControls';
import { ControlButton } from './show/ShowControls';
import { withShortcut } from './show/shortcuts';
import type { Decision, SessionStatus } from '../types';
import { VoicePanel, type VoiceHandle, type VoiceStatus } from '../voice/VoicePanel';

export interface LiveSideColumnProps {
  controls: GameControls;
  status: SessionStatus;
  decisions: Decision[];
  runtimeFailed: boolean;
  voice: VoiceHandle | null;
  voiceStatus: VoiceStatus;
  onDrawer(drawer: SessionDrawerKind | 'log'): void;
}

function ExceptionPanel(props: Omit<LiveSideColumnProps, 'decisions' | 'voice' | 'onDrawer'>) {
  const { status } = props;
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
          <ControlButton controls={props.controls} operation="retry" needsAudio className="admin-button-secondary">
            重试主持
          </ControlButton>
        ) : null}
      </div>
    </details>
  );
}

function DrawerButtons({ onDrawer }: Pick<LiveSideColumnProps, 'onDrawer'>) {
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
      <button
        type="button"
        className="admin-button-secondary col-span-2"
        title={withShortcut(EVENT_LOG_TEXTS.button, 'eventLog')}
        aria-keyshortcuts="E"
        onClick={() => onDrawer('log')}
      >
        {EVENT_LOG_TEXTS.button}
      </button>
    </div>
  );
}

export function LiveSideColumn(props: LiveSideColumnProps) {
  const { voice } = props;
  return (
    <aside className="min-h-0 space-y-3 overflow-y-auto">
      <SituationSummary decisions={props.decisions} />
      {voice ? <VoicePanel voice={voice} live /> : null}
      <ExceptionPanel
        controls={props.controls}
        status={props.status}
        runtimeFailed={props.runtimeFailed}
        voiceStatus={props.voiceStatus}
      />
      <DrawerButtons onDrawer={props.onDrawer} />
    </aside>
  );
}
