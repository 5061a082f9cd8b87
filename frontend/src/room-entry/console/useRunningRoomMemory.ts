// Keeps in local storage which room's session this console runs: remembered once its voice link
// is up, forgotten when the session has ended. The rooms list offers it at the next start.
import { useEffect } from 'react';
import { forgetRunningRoom, rememberRunningRoom } from '../../shared/runningRoom';
import type { Room, SessionStatus } from '../types';

export function useRunningRoomMemory(
  roomId: number,
  room: Room | null,
  sessionId: number | null,
  status: SessionStatus | undefined,
  linkActive: boolean,
) {
  const roomName = room?.name ?? null;
  useEffect(() => {
    if (roomName === null || sessionId === null) return;
    if (status === 'completed' || status === 'stopped') forgetRunningRoom(sessionId);
    else if (linkActive) rememberRunningRoom({ roomId, roomName, sessionId });
  }, [roomId, roomName, sessionId, status, linkActive]);
}
