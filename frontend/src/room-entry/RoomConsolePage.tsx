// The room session console: loads the room and its latest session, prepares a session, follows
// it through the polling feeds and runs it with the control buttons and the voice panel.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  logControl,
  logCollectAudio,
  logControlFailure,
  logFeedFailure,
  logFeedRecovered,
  logNotice,
  useSessionEventLog,
} from './live/cockpit/sessionEvents';
import { failureText } from './failure';
import { LiveView } from './live/LiveView';
import { PreparationView } from './session/PreparationView';
import { PrepareKeeper, type PrepareBody } from './session/PrepareKeeper';
import { keepNewer } from './session/revision';
import { newestSeatCount, seatCount } from './session/derived';
import { useRoomServices } from './services';
import { SessionPoller } from './session/SessionPoller';
import type { Decision, Room, RuntimeSnapshot, SessionRef } from './types';
import type { DrawerKind } from './live/LiveView';
import { IDLE_VOICE_STATUS, VoiceSession, type VoiceHandle, type VoiceStatus } from './voice/VoicePanel';

export interface FeedErrors {
  runtime?: string;
  audit?: string;
}

export const INITIAL_VOICE_STATUS: VoiceStatus = IDLE_VOICE_STATUS;

export function asSessionRef(value: unknown): SessionRef | null {
  if (typeof value !== 'object' || value === null) return null;
  const id = (value as { gameSessionId?: unknown }).gameSessionId;
  return id === undefined || id === null || id === '' ? null : { gameSessionId: Number(id) };
}

export function RoomConsolePage({ roomId }: { roomId: number }) {
  const services = useRoomServices();
  const [room, setRoom] = useState<Room | null>(null);
  const [session, setSession] = useState<SessionRef | null>(null);
  const [snapshot, setSnapshot] = useState<RuntimeSnapshot | null>(null);
  const [decisions, setDecisions] = useState<Decision[]>([]);
  const [pageError, setPageError] = useState('');
  const [busy, setBusy] = useState(false);
  const [audioReady, setAudioReady] = useState(false);
  const [pendingPrepare, setPendingPrepare] = useState<PrepareBody | null>(null);
  const [feedErrors, setFeedErrors] = useState<FeedErrors>({});
  const [noMicrophone, setNoMicrophone] = useState(true);
  const [voiceStatus, setVoiceStatus] = useState<VoiceStatus>(INITIAL_VOICE_STATUS);
  const [fallbackSeats, setFallbackSeats] = useState<number | null>(null);
  const [drawer, setDrawer] = useState<DrawerKind | null>(null);
  const [keeper] = useState(() => new PrepareKeeper(services.uuid, setPendingPrepare));
  // Counts the sessions shown on this page; a reply is applied only while the session it was
  // sent for is still the one shown.
  const shownSession = useRef(0);
  const showSession = useCallback((ref: SessionRef | null) => {
    shownSession.current++;
    setSession(ref);
  }, []);

  // Loading: room and latest session together; both or neither are set.
  useEffect(() => {
    let left = false;
    Promise.all([services.getRoom(roomId), services.getLatestRoomGameSession(roomId)]).then(
      ([loadedRoom, latest]) => {
        if (left) return;
        setRoom(loadedRoom);
        showSession(asSessionRef(latest));
      },
      (error: unknown) => {
        if (!left) setPageError(failureText(error));
      },
    );
    return () => {
      left = true;
    };
  }, [services, roomId, showSession]);

  const scriptId = room?.scriptId ?? null;
  const sessionId = session?.gameSessionId ?? null;
  const eventLog = useSessionEventLog(sessionId);

  // Seat count of the newest package version, while no session is held.
  useEffect(() => {
    if (sessionId !== null || scriptId === null || scriptId === undefined) return;
    let current = true;
    services.listScriptPackageVersions(scriptId).then(
      (versions) => {
        if (current) setFallbackSeats(newestSeatCount(versions));
      },
      (error: unknown) => {
        if (current) setPageError(failureText(error));
      },
    );
    return () => {
      current = false;
    };
  }, [services, scriptId, sessionId]);

  // The two polling feeds, while a session is held.
  useEffect(() => {
    if (sessionId === null) return;
    const failed = { runtime: false, audit: false };
    const feeds = services.openFeeds();
    const poller = new SessionPoller({
      sessionId,
      fetchRuntime: feeds.fetchRuntime,
      fetchDecisions: feeds.fetchDecisions,
      setInterval: services.setInterval,
      clearInterval: services.clearInterval,
      onRuntime: (incoming) => {
        if (failed.runtime) logFeedRecovered(eventLog, 'runtime');
        failed.runtime = false;
        setSnapshot((held) => keepNewer(held, incoming));
        setFeedErrors((errors) => (errors.runtime ? { ...errors, runtime: '' } : errors));
      },
      onRuntimeError: (text) => {
        failed.runtime = true;
        logFeedFailure(eventLog, 'runtime', text);
        setFeedErrors((errors) => ({ ...errors, runtime: text }));
      },
      onDecisions: (list) => {
        if (failed.audit) logFeedRecovered(eventLog, 'audit');
        failed.audit = false;
        setDecisions(list);
        setFeedErrors((errors) => (errors.audit ? { ...errors, audit: '' } : errors));
      },
      onAuditError: (text) => {
        failed.audit = true;
        logFeedFailure(eventLog, 'audit', text);
        setFeedErrors((errors) => ({ ...errors, audit: text }));
      },
    });
    poller.start();
    return () => {
      poller.stop();
      feeds.close();
    };
  }, [services, sessionId, eventLog]);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const runPageAction = useCallback(async (action: () => Promise<void>) => {
    setBusy(true);
    setPageError('');
    try {
      await action();
    } catch (error) {
      if (mounted.current) setPageError(failureText(error));
    } finally {
      if (mounted.current) setBusy(false);
    }
  }, []);

  const prepareSession = useCallback(async () => {
    const reply = await keeper.prepare((body) => services.prepareRoomGameSession(roomId, body));
    if (!mounted.current) return;
    showSession(asSessionRef(reply));
    setAudioReady(false);
  }, [keeper, services, roomId, showSession]);

  const snapshotRef = useRef(snapshot);
  useEffect(() => {
    snapshotRef.current = snapshot;
  }, [snapshot]);

  const sendControl = useCallback(
    async (operation: string) => {
      const held = snapshotRef.current;
      if (!held || sessionId === null) return;
      const sentFor = shownSession.current;
      const left = () => !mounted.current || shownSession.current !== sentFor;
      let reply: RuntimeSnapshot;
      try {
        reply = await services.controlGameSession(sessionId, operation, held.session.revision);
      } catch (error) {
        if (left()) return;
        throw error;
      }
      if (left()) return;
      setSnapshot((current) => keepNewer(current, reply));
    },
    [services, sessionId],
  );

  const control = useCallback(
    (operation: string) => {
      logControl(eventLog, operation);
      void runPageAction(() =>
        sendControl(operation).catch((error: unknown) => {
          logControlFailure(eventLog, operation, failureText(error));
          throw error;
        }),
      );
    },
    [runPageAction, sendControl, eventLog],
  );

  const prepareNextSession = useCallback(() => {
    showSession(null);
    setSnapshot(null);
    setDecisions([]);
    setAudioReady(false);
    setFeedErrors({});
    setDrawer(null);
  }, [showSession]);

  const seats = useMemo(() => seatCount(snapshot, fallbackSeats), [snapshot, fallbackSeats]);
  const status = snapshot?.session.status;
  const live = snapshot !== null && status !== 'preparing';
  const runtimeFailed = Boolean(feedErrors.runtime);
  const eventsConnected = snapshot !== null && !runtimeFailed;
  const controlAllowed = !busy && !runtimeFailed;
  const messages = useMemo(() => snapshot?.messages ?? [], [snapshot]);

  const layout = (voice: VoiceHandle | null) =>
    live && snapshot ? (
      <LiveView
        room={room}
        snapshot={snapshot}
        decisions={decisions}
        seats={seats}
        audioReady={audioReady}
        eventsConnected={eventsConnected}
        runtimeFailed={runtimeFailed}
        controlAllowed={controlAllowed}
        voiceStatus={voiceStatus}
        voice={voice}
        drawer={drawer}
        onDrawer={setDrawer}
        eventLog={eventLog}
        onPrepareNext={prepareNextSession}
        control={control}
      />
    ) : (
      <PreparationView
        room={room}
        session={session}
        snapshot={snapshot}
        seats={seats}
        audioReady={audioReady}
        eventsConnected={eventsConnected}
        controlAllowed={controlAllowed}
        busy={busy}
        pendingPrepare={pendingPrepare !== null}
        noMicrophone={noMicrophone}
        voiceStatus={voiceStatus}
        voice={voice}
        onNoMicrophone={setNoMicrophone}
        onPrepare={() => void runPageAction(prepareSession)}
        control={control}
        drawer={drawer}
        onDrawer={setDrawer}
        eventLog={eventLog}
      />
    );

  return (
    <div className="flex min-h-screen flex-col gap-3 p-3 pt-16 text-gray-100 lg:p-4 xl:h-screen">
      <ErrorLines pageError={pageError} feedErrors={feedErrors} />
      {snapshot && session ? (
        <VoiceSession
          key={session.gameSessionId}
          id={session.gameSessionId}
          status={status}
          packageHash={snapshot.package?.contentHash ?? ''}
          messages={messages}
          collectAudio={!noMicrophone}
          onReady={setAudioReady}
          onStatus={setVoiceStatus}
          onNotice={(message) => logNotice(eventLog, message)}
          onCollectAudio={(on) => {
            logCollectAudio(eventLog, on);
            setNoMicrophone(!on);
          }}
        >
          {layout}
        </VoiceSession>
      ) : (
        layout(null)
      )}
    </div>
  );
}

function ErrorLines({ pageError, feedErrors }: { pageError: string; feedErrors: FeedErrors }) {
  return (
    <>
      {pageError ? (
        <div role="alert" className="rounded-md border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-200">
          {pageError}
        </div>
      ) : null}
      {feedErrors.runtime ? (
        <p role="alert" className="text-sm text-red-400">
          {feedErrors.runtime}
        </p>
      ) : null}
      {feedErrors.audit ? (
        <p role="alert" className="text-sm text-red-400">
          {feedErrors.audit}
        </p>
      ) : null}
    </>
  );
}
