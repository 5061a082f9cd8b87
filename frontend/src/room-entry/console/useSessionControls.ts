// The page's actions: preparing a session (with the idempotency key kept for its retries) and the
// control operations, each run as one page action (busy while it runs, its failure on the page's
// message line), with every control press and refusal in the event log. Replies for a session no
// longer shown are dropped.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { failureText } from '../failure';
import type { EventLog } from '../eventLog/eventLog';
import { logControl, logControlFailure } from '../eventLog/sessionEvents';
import type { RoomServices } from '../services';
import { PrepareKeeper, type PrepareBody } from '../feeds/PrepareKeeper';
import type { RuntimeSnapshot, SessionRef } from '../types';
import { useRunningAction } from '../../shared/useRunningAction';
import { asSessionRef } from './useRoomSession';

export interface SessionControlsInput {
  services: RoomServices;
  roomId: number;
  sessionId: number | null;
  snapshot: RuntimeSnapshot | null;
  eventLog: EventLog;
  showSession(ref: SessionRef | null): void;
  shownSession: RefObject<number>;
  takeReply(reply: RuntimeSnapshot): void;
  setPageError(text: string): void;
}

export function useSessionControls(input: SessionControlsInput) {
  const { services, roomId, sessionId, eventLog, showSession, shownSession, takeReply } = input;
  // One action at a time as the page's: `busy` meanwhile, its failure as the page's message.
  const { running: busy, run: runPageAction, mounted } = useRunningAction(input.setPageError, failureText);
  const [pendingPrepare, setPendingPrepare] = useState<PrepareBody | null>(null);
  const [keeper] = useState(() => new PrepareKeeper(services.uuid, setPendingPrepare));

  const prepareSession = useCallback(async () => {
    const reply = await keeper.prepare((body) => services.prepareRoomGameSession(roomId, body));
    if (!mounted.current) return;
    showSession(asSessionRef(reply));
  }, [keeper, services, roomId, showSession, mounted]);

  const snapshotRef = useRef(input.snapshot);
  useEffect(() => {
    snapshotRef.current = input.snapshot;
  }, [input.snapshot]);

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
      if (!left()) takeReply(reply);
    },
    [services, sessionId, shownSession, mounted, takeReply],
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

  const prepare = useCallback(() => void runPageAction(prepareSession), [runPageAction, prepareSession]);
  return { busy, pendingPrepare: pendingPrepare !== null, prepare, control };
}
