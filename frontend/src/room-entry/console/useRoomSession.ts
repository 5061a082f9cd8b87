// The room and the session its console shows: both loaded together, then replaced by a prepare
// reply or cleared for the next session; and the seat count to show while no session is held.
import { useCallback, useEffect, useRef, useState } from 'react';
import { failureText } from '../failure';
import type { RoomServices } from '../services';
import { newestSeatCount } from '../feeds/derived';
import type { Room, SessionRef } from '../types';

export function asSessionRef(value: unknown): SessionRef | null {
  if (typeof value !== 'object' || value === null) return null;
  const id = (value as { gameSessionId?: unknown }).gameSessionId;
  return id === undefined || id === null || id === '' ? null : { gameSessionId: Number(id) };
}

export function useRoomSession(services: RoomServices, roomId: number, setPageError: (text: string) => void) {
  const [room, setRoom] = useState<Room | null>(null);
  const [session, setSession] = useState<SessionRef | null>(null);
  // Counts the sessions shown on this page; a reply is applied only while the session it was
  // sent for is still the one shown.
  const shownSession = useRef(0);
  const showSession = useCallback((ref: SessionRef | null) => {
    shownSession.current++;
    setSession(ref);
  }, []);

  // Room and latest session together; both or neither are set.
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
  }, [services, roomId, showSession, setPageError]);

  const sessionId = session?.gameSessionId ?? null;
  const fallbackSeats = useFallbackSeats(services, room?.scriptId ?? null, sessionId, setPageError);
  return { room, session, sessionId, showSession, shownSession, fallbackSeats };
}

/** Seat count of the newest package version of the room's script, while no session is held. */
function useFallbackSeats(
  services: RoomServices,
  scriptId: number | null,
  sessionId: number | null,
  setPageError: (text: string) => void,
) {
  const [fallbackSeats, setFallbackSeats] = useState<number | null>(null);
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
  }, [services, scriptId, sessionId, setPageError]);
  return fallbackSeats;
}
