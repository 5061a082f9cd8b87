// Whether the rooms list offers to carry on with the room whose session this console was running
// when it went away: only while the host can open that room and the session has not ended.
import { useEffect, useState } from 'react';
import { getGameSessionRuntime, getRoom, type Room } from '../api';
import { ApiError } from '../lib/apiClient';
import type { RuntimeSnapshot } from '../sessionRecords';
import { forgetRunningRoom, runningRoom, type RunningRoom } from '../shared/runningRoom';

export interface OfferLookups {
  getRoom(id: number): Promise<Room>;
  getGameSessionRuntime(sessionId: number): Promise<RuntimeSnapshot>;
}

/** `offer` with the room's current name; `forget` once the session has ended or is gone; else `skip`. */
export type OfferVerdict = { offer: RunningRoom } | 'forget' | 'skip';

export async function checkRunningRoom(kept: RunningRoom, lookups: OfferLookups): Promise<OfferVerdict> {
  try {
    const [room, runtime] = await Promise.all([
      lookups.getRoom(kept.roomId),
      lookups.getGameSessionRuntime(kept.sessionId),
    ]);
    const status = runtime?.session?.status;
    if (!status || status === 'completed' || status === 'stopped') return 'forget';
    return { offer: { ...kept, roomName: room?.name || kept.roomName } };
  } catch (error) {
    // A room or session that the service no longer has is forgotten; one this host may not open
    // (or cannot reach now) is only not offered.
    return error instanceof ApiError && error.status === 404 ? 'forget' : 'skip';
  }
}

const remoteLookups: OfferLookups = { getRoom, getGameSessionRuntime };

export function useRunningRoomOffer(lookups: OfferLookups = remoteLookups): RunningRoom | null {
  const [offer, setOffer] = useState<RunningRoom | null>(null);
  useEffect(() => {
    const kept = runningRoom();
    if (!kept) return;
    let current = true;
    void checkRunningRoom(kept, lookups).then((verdict) => {
      if (!current) return;
      if (verdict === 'forget') forgetRunningRoom(kept.sessionId);
      else if (verdict !== 'skip') setOffer(verdict.offer);
    });
    return () => {
      current = false;
    };
  }, [lookups]);
  return offer;
}
