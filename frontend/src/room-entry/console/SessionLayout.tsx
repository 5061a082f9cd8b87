// The console's layout for the session's phase: the live layout once the session runs, the
// preparation layout before (and while no session is held); inside the session's voice link
// once its snapshot is held.
import { useMemo } from 'react';
import { logCollectAudio, logNotice } from '../eventLog/sessionEvents';
import { LiveView, type LiveViewProps } from '../views/LiveView';
import { PreparationView, type PreparationViewProps } from '../views/PreparationView';
import { VoiceSession, type VoiceHandle, type VoiceStatus } from '../voice/VoicePanel';

type Derived = 'eventsConnected' | 'controlAllowed';

/** Everything either layout shows, but the voice link's handle and what follows from the rest. */
export type SessionViewState = Omit<LiveViewProps, 'snapshot' | 'voice' | Derived> &
  Omit<PreparationViewProps, 'voice' | Derived>;

export function SessionLayout({ view: state, voice }: { view: SessionViewState; voice: VoiceHandle | null }) {
  const view = {
    ...state,
    eventsConnected: state.snapshot !== null && !state.runtimeFailed,
    controlAllowed: !state.busy && !state.runtimeFailed,
  };
  const { snapshot } = view;
  if (snapshot && snapshot.session.status !== 'preparing') {
    return <LiveView {...view} snapshot={snapshot} voice={voice} />;
  }
  return <PreparationView {...view} voice={voice} />;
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
      onNotice={(message) => logNotice(eventLog, message)}
      onCollectAudio={(on) => {
        logCollectAudio(eventLog, on);
        onCollectAudio(on);
      }}
    >
      {(voice) => <SessionLayout view={view} voice={voice} />}
    </VoiceSession>
  );
}
