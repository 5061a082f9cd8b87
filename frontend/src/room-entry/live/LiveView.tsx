// The live layout: header with status tiles, pause banner, activity timers, transcript and the
// side column with summary, voice panel, exception panel, drawer buttons and the stop button.
import { useMemo } from 'react';
import { CockpitDrawer, isCockpitDrawer, type CockpitDrawerKind } from './cockpit/CockpitDrawers';
import type { EventLog } from './cockpit/eventLog';
import { phaseText } from '../session/derived';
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

export function LiveView(props: LiveViewProps) {
  const { snapshot, seats, audioReady, controlAllowed, voice } = props;
  const status = snapshot.session.status;
  const phase = useMemo(() => phaseText(snapshot, seats), [snapshot, seats]);
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <LiveHeader props={props} phase={phase} />
      {status === 'paused' ? (
        <PauseBand resumeAllowed={controlAllowed && audioReady} onResume={() => props.control('resume')} />
      ) : null}
      <ActivityTimers snapshot={snapshot} />
      <div className="grid min-h-0 flex-1 gap-3 xl:grid-cols-[minmax(0,3fr)_minmax(380px,2fr)] xl:grid-rows-[minmax(0,1fr)]">
        <div className="grid min-h-0 grid-rows-[minmax(0,1fr)_auto] gap-2">
          <Transcript snapshot={snapshot} />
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
    </div>
  );
}
