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
import type { GameControls } from './gameControls';

export type DrawerKind = SessionDrawerKind | CockpitDrawerKind;

export interface LiveViewProps {
  room: Room | null;
  snapshot: RuntimeSnapshot;
  decisions: Decision[];
  /** The session's decision list has come at least once. */
  decisionsLoaded: boolean;
  seats: number | null;
  eventsConnected: boolean;
  runtimeFailed: boolean;
  controls: GameControls;
  voiceStatus: VoiceStatus;
  voice: VoiceHandle | null;
  drawer: DrawerKind | null;
  onDrawer: (drawer: DrawerKind | null) => void;
  /** The session's event log. */
  eventLog: EventLog;
  onPrepareNext: () => void;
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

type LiveDrawerProps = Pick<LiveViewProps, 'snapshot' | 'decisions' | 'seats' | 'eventLog'> & {
  drawer: DrawerKind;
  resourcesReady: boolean;
  onClose(): void;
};

/** The side drawer open over the live layout. */
function LiveDrawer({ drawer, snapshot, eventLog, onClose, ...session }: LiveDrawerProps) {
  if (isCockpitDrawer(drawer))
    return <CockpitDrawer kind={drawer} snapshot={snapshot} log={eventLog} onClose={onClose} />;
  return <SessionDrawer kind={drawer} snapshot={snapshot} onClose={onClose} {...session} />;
}

export function LiveView(props: LiveViewProps) {
  const { snapshot, seats, controls, voice, eventLog, onDrawer } = props;
  const status = snapshot.session.status;
  const phase = useMemo(() => phaseText(snapshot, seats), [snapshot, seats]);
  const [help, setHelp] = useState(false);
  const [jumpRequest, setJumpRequest] = useState(0);
  const onHelp = () => setHelp(true);
  const onEnd = () =>
    void confirmAction(END_GAME_QUESTION).then(
      (ok) => ok && controls.control('stop'),
      () => {},
    );
  const onNewestLine = () => setJumpRequest((n) => n + 1);
  useShowShortcuts({ controls, status, voice, eventLog }, { onHelp, onNewestLine, onEventLog: () => onDrawer('log') });
  const decisionsShown = props.decisionsLoaded ? props.decisions : null;
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <LiveHeader
        {...{ room: props.room, snapshot, phase, seats, audioReady: controls.audioReady, eventLog }}
        {...{ eventsConnected: props.eventsConnected, decisions: decisionsShown, onRoster: () => onDrawer('roster') }}
      />
      <ShowControls {...{ controls, status, voice, eventLog, onEnd, onHelp, onPrepareNext: props.onPrepareNext }} />
      {status === 'paused' ? (
        <PauseBand
          resumeAllowed={controls.controlAllowed && controls.audioReady}
          onResume={() => controls.control('resume')}
        />
      ) : null}
      <ActivityTimers snapshot={snapshot} />
      <div className="grid min-h-0 flex-1 gap-3 xl:grid-cols-[minmax(0,3fr)_minmax(380px,2fr)] xl:grid-rows-[minmax(0,1fr)]">
        <div className="grid min-h-0 grid-rows-[minmax(0,1fr)_auto] gap-2">
          <Transcript snapshot={snapshot} playingText={playingText(voice)} jumpRequest={jumpRequest} />
          <UnsentInputs inputs={voice?.state.unsent ?? []} />
        </div>
        <LiveSideColumn
          {...{ controls, status, voice, voiceStatus: props.voiceStatus, onDrawer }}
          {...{ decisions: props.decisions, runtimeFailed: props.runtimeFailed }}
        />
      </div>
      {props.drawer ? (
        <LiveDrawer
          {...{ drawer: props.drawer, snapshot, decisions: props.decisions, seats, eventLog }}
          {...{ resourcesReady: controls.audioReady, onClose: () => onDrawer(null) }}
        />
      ) : null}
      {help ? <ShortcutHelp onClose={() => setHelp(false)} /> : null}
    </div>
  );
}
