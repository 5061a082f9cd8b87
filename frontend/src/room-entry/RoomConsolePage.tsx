// The room session console: loads the room and its latest session, prepares a session, follows
// it through the polling feeds and runs it with the control buttons and the voice panel.
import { useCallback, useMemo, useState } from 'react';
import { useSessionEventLog } from './eventLog/sessionEvents';
import { useForwardedSessionLog } from './eventLog/sessionLogForwarder';
import { ErrorLines } from './console/ErrorLines';
import { ConsoleSession, useConsoleVoice, type SessionViewState } from './console/SessionLayout';
import { useRoomSession } from './console/useRoomSession';
import { useRunningRoomMemory } from './console/useRunningRoomMemory';
import { useSessionControls } from './console/useSessionControls';
import { useLeaveQuestion } from './console/useLeaveQuestion';
import { useMicrophoneChoice } from './console/useMicrophoneChoice';
import { useFeedReport } from './console/useFeedReport';
import type { DrawerKind } from './views/LiveView';
import { seatCount } from './feeds/derived';
import { useSessionFeeds } from './feeds/useSessionFeeds';
import { useRoomServices } from './services';
import { voiceStatusOf } from './voice/VoicePanel';

export function RoomConsolePage({ roomId }: { roomId: number }) {
  const services = useRoomServices();
  const [pageError, setPageError] = useState('');
  const roomSession = useRoomSession(services, roomId, setPageError);
  const { room, session, sessionId, showSession } = roomSession;
  const eventLog = useSessionEventLog(sessionId, services.memory, services.wallClock);
  useForwardedSessionLog(sessionId, eventLog, services.host.appendSessionLog);
  const feeds = useSessionFeeds(services, sessionId, useFeedReport(eventLog));
  const { snapshot, feedErrors, takeReply, clearFeeds } = feeds;
  const [noMicrophone, setNoMicrophone] = useMicrophoneChoice(services.memory, sessionId);
  const { voice, held } = useConsoleVoice({
    sessionId,
    snapshot,
    eventLog,
    noMicrophone,
    onNoMicrophone: setNoMicrophone,
  });
  const audioReady = voice?.state.active ?? false;
  const [drawer, setDrawer] = useState<DrawerKind | null>(null);
  useRunningRoomMemory(roomId, room, sessionId, snapshot?.session.status, audioReady);
  const { busy, pendingPrepare, prepare, control } = useSessionControls({
    ...{ services, roomId, sessionId, snapshot, eventLog, showSession, shownSession: roomSession.shownSession },
    ...{ takeReply, setPageError },
  });

  const prepareNextSession = useCallback(() => {
    showSession(null);
    clearFeeds();
    setDrawer(null);
  }, [showSession, clearFeeds]);

  useLeaveQuestion(audioReady && ['running', 'paused'].includes(snapshot?.session.status ?? ''));

  const seats = useMemo(() => seatCount(snapshot, roomSession.fallbackSeats), [snapshot, roomSession.fallbackSeats]);
  const view: SessionViewState = {
    ...{ room, session, snapshot, decisions: feeds.decisions, decisionsLoaded: feeds.decisionsLoaded, seats },
    ...{ audioReady, runtimeFailed: Boolean(feedErrors.runtime), busy },
    ...{ pendingPrepare, noMicrophone, onNoMicrophone: setNoMicrophone, voiceStatus: voiceStatusOf(voice) },
    ...{ drawer, onDrawer: setDrawer },
    ...{ eventLog, onPrepare: prepare, onPrepareNext: prepareNextSession, control },
  };

  return (
    <div className="flex min-h-screen flex-col gap-3 p-3 pt-16 text-gray-100 lg:p-4 xl:h-screen">
      <ErrorLines pageError={pageError} feedErrors={feedErrors} />
      <ConsoleSession view={view} voice={voice} held={held} />
    </div>
  );
}
