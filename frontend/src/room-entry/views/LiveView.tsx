// The live layout: header with status tiles, the show controls, pause banner, activity timers,
// transcript and the side column with summary, voice panel, exception panel and drawer buttons.
import { useMemo, useState } from 'react';
import { confirmAction, type ConfirmRequest } from '../../shared/confirmAction';
import { ShortcutHelp } from './show/ShortcutHelp';
import { ShowControls } from './show/ShowControls';
import { useShowShortcuts } from './show/useShowShortcuts';
import { CockpitDrawer, isCockpitDrawer, type CockpitDrawerKind } from './CockpitDrawers';
import type { EventLog } from '../eventLog/eventLog';
import { phaseText } from '../feeds/derived';
import { ActivityTimers, PauseBand } from './LiveBands';
import { LiveHeader } from './LiveHeader';
import { LiveSideColumn } from './LiveSideColumn';
import { SessionDrawer, type SessionDrawerKind } from './SessionDrawer';
import { Transcript } from './Transcript';
import { UnsentInputs } from '../voice/UnsentInputs';
import type { Decision, Room, RuntimeSnapshot } from '../types';
import type { VoiceHandle, VoiceStatus } from '../voice/VoicePanel';

export type DrawerKind = SessionDrawerKind | CockpitDrawerKind;

export interface LiveViewProps {
  room: Room | null;
  snapshot: RuntimeSnapshot;
  decisions: Decision[];
  /** The session's decision list has come at least once. */
  decisionsLoaded: boolean;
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

export const END_GAME_QUESTION: ConfirmRequest = {
  message: '结束并归档本局吗？结束后本局不能继续，玩家的平板会看到游戏已结束。',
  confirmLabel: '结束并归档',
  cancelLabel: '继续游戏',
};

/** The text of the line that plays now, while this console's link plays it. */
function playingText(voice: VoiceHandle | null): string | null {
  if (!voice?.state.active) return null;
  return voice.state.queue.find((item) => item.status === 'playing')?.text ?? null;
}

export function LiveView(props: LiveViewProps) {
  const { snapshot, seats, audioReady, controlAllowed, voice } = props;
  const status = snapshot.session.status;
  const phase = useMemo(() => phaseText(snapshot, seats), [snapshot, seats]);
  const [help, setHelp] = useState(false);
  const [jumpRequest, setJumpRequest] = useState(0);
  const onEnd = () =>
    void confirmAction(END_GAME_QUESTION).then(
      (ok) => ok && props.control('stop'),
      () => {},
    );
  useShowShortcuts(props, { onHelp: () => setHelp(true), onNewestLine: () => setJumpRequest((n) => n + 1) });
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <LiveHeader props={props} phase={phase} />
      <ShowControls props={props} onEnd={onEnd} onHelp={() => setHelp(true)} />
      {status === 'paused' ? (
        <PauseBand resumeAllowed={controlAllowed && audioReady} onResume={() => props.control('resume')} />
      ) : null}
      <ActivityTimers snapshot={snapshot} />
      <div className="grid min-h-0 flex-1 gap-3 xl:grid-cols-[minmax(0,3fr)_minmax(380px,2fr)] xl:grid-rows-[minmax(0,1fr)]">
        <div className="grid min-h-0 grid-rows-[minmax(0,1fr)_auto] gap-2">
          <Transcript snapshot={snapshot} playingText={playingText(voice)} jumpRequest={jumpRequest} />
          <UnsentInputs inputs={voice?.state.unsent ?? []} />
        </div>
        <LiveSideColumn props={props} />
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
      {help ? <ShortcutHelp onClose={() => setHelp(false)} /> : null}
    </div>
  );
}
