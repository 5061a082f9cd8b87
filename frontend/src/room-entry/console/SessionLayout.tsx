// The console's layout for the session's phase: the live layout once the session runs, the
// preparation layout before (and while no session is held); inside the session's voice link
// once its snapshot is held.
import { useMemo } from 'react';
import { logCollectAudio, logNotice } from '../eventLog/sessionEvents';
import type { EventLog } from '../eventLog/eventLog';
import type { Decision, Room, RuntimeSnapshot, SessionRef } from '../types';
import type { GameControls } from '../views/gameControls';
import { LiveView, type DrawerKind, type LiveViewProps } from '../views/LiveView';
import { PreparationView, type PreparationViewProps } from '../views/PreparationView';
import { VoiceSession, type VoiceHandle, type VoiceStatus } from '../voice/VoicePanel';

/** What the page holds for the layouts: each takes its own part of it. */
export interface SessionViewState {
  room: Room | null;
  session: SessionRef | null;
  snapshot: RuntimeSnapshot | null;
  decisions: Decision[];
  decisionsLoaded: boolean;
  seats: number | null;
  audioReady: boolean;
  runtimeFailed: boolean;
  busy: boolean;
  pendingPrepare: boolean;
  noMicrophone: boolean;
  onNoMicrophone: (value: boolean) => void;
  voiceStatus: VoiceStatus;
  drawer: DrawerKind | null;
  onDrawer: (drawer: DrawerKind | null) => void;
  eventLog: EventLog;
  onPrepare: () => void;
  onPrepareNext: () => void;
  control: (operation: string) => void;
}

function liveProps(state: SessionViewState, snapshot: RuntimeSnapshot, voice: VoiceHandle | null): LiveViewProps {
  const { room, decisions, decisionsLoaded, seats, runtimeFailed, voiceStatus, drawer, onDrawer, eventLog } = state;
  return {
    ...{ room, snapshot, decisions, decisionsLoaded, seats, runtimeFailed, voiceStatus, voice, drawer, onDrawer },
    ...{ eventLog, onPrepareNext: state.onPrepareNext, eventsConnected: !runtimeFailed, controls: controls(state) },
  };
}

function preparationProps(state: SessionViewState, voice: VoiceHandle | null): PreparationViewProps {
  const { room, session, snapshot, seats, busy, pendingPrepare, noMicrophone, onNoMicrophone } = state;
  const { voiceStatus, drawer, onDrawer, eventLog, onPrepare } = state;
  return {
    ...{ room, session, snapshot, seats, busy, pendingPrepare, noMicrophone, onNoMicrophone, voiceStatus, voice },
    ...{ drawer, onDrawer, eventLog, onPrepare, controls: controls(state) },
    eventsConnected: snapshot !== null && !state.runtimeFailed,
  };
}

/** Controls wait while one runs and while the runtime feed is down. */
function controls({ busy, runtimeFailed, audioReady, control }: SessionViewState): GameControls {
  return { controlAllowed: !busy && !runtimeFailed, audioReady, control };
}

export function SessionLayout({ view, voice }: { view: SessionViewState; voice: VoiceHandle | null }) {
  const { snapshot } = view;
  if (snapshot && snapshot.session.status !== 'preparing') return <LiveView {...liveProps(view, snapshot, voice)} />;
  return <PreparationView {...preparationProps(view, voice)} />;
}

export interface ConsoleSessionProps {
  view: SessionViewState;
  sessionId: number | null;
  onReady(ready: boolean): void;
  onStatus(status: VoiceStatus): void;
  onCollectAudio(on: boolean): void;
}

/** The layout, inside the voice link of the session once its snapshot is held. */
export function ConsoleSession({ view, sessionId, onReady, onStatus, onCollectAudio }: ConsoleSessionProps) {
  const { snapshot, eventLog } = view;
  const messages = useMemo(() => snapshot?.messages ?? [], [snapshot]);
  if (!snapshot || sessionId === null) return <SessionLayout view={view} voice={null} />;
  return (
    <VoiceSession
      key={sessionId}
      id={sessionId}
      status={snapshot.session.status}
      packageHash={snapshot.package?.contentHash ?? ''}
      messages={messages}
      collectAudio={!view.noMicrophone}
      onReady={onReady}
      onStatus={onStatus}
      onNotice={(notice) => logNotice(eventLog, notice)}
      onCollectAudio={(on) => {
        logCollectAudio(eventLog, on);
        onCollectAudio(on);
      }}
    >
      {(voice) => <SessionLayout view={view} voice={voice} />}
    </VoiceSession>
  );
}
