// The console's layout for the session's phase: the live layout once the session runs, the
// preparation layout before (and while no session is held); with the session's voice link once
// its snapshot is held.
import { useMemo } from 'react';
import { logCollectAudio, logNotice } from '../eventLog/sessionEvents';
import type { EventLog } from '../eventLog/eventLog';
import type { Decision, Room, RuntimeSnapshot, SessionRef } from '../types';
import type { GameControls } from '../views/gameControls';
import { LiveView, type DrawerKind, type LiveViewProps } from '../views/LiveView';
import { PreparationView, type PreparationViewProps } from '../views/PreparationView';
import type { VoiceHandle, VoiceStatus } from '../voice/VoicePanel';
import { useVoiceSession } from '../voice/useVoiceSession';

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

export interface ConsoleVoiceInput {
  sessionId: number | null;
  snapshot: RuntimeSnapshot | null;
  eventLog: EventLog;
  noMicrophone: boolean;
  onNoMicrophone(noMicrophone: boolean): void;
}

/**
 * The voice link of the session shown, held once its snapshot is; its notices and the host's
 * microphone choices go into the event log.
 */
export function useConsoleVoice({ sessionId, snapshot, eventLog, noMicrophone, onNoMicrophone }: ConsoleVoiceInput) {
  const messages = useMemo(() => snapshot?.messages ?? [], [snapshot]);
  const held = snapshot !== null && sessionId !== null;
  const voice = useVoiceSession({
    id: held ? sessionId : null,
    status: snapshot?.session.status,
    packageHash: snapshot?.package?.contentHash ?? '',
    messages,
    collectAudio: !noMicrophone,
    onNotice: (notice) => logNotice(eventLog, notice),
    onCollectAudio: (on) => {
      logCollectAudio(eventLog, on);
      onNoMicrophone(!on);
    },
  });
  return { voice, held };
}

/** The layout, with the held session's voice link: nothing while its controller is being made. */
export function ConsoleSession({
  view,
  voice,
  held,
}: {
  view: SessionViewState;
  voice: VoiceHandle | null;
  held: boolean;
}) {
  if (held && !voice) return null;
  return <SessionLayout view={view} voice={voice} />;
}
