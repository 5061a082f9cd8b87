// The room whose game session this console was running, kept in local storage so that the next
// start of the program offers to carry on with it (after a crash, a closed window or a sign-out),
// and the one-press request to resume its broadcast that the rooms list hands to the room page.

export const RUNNING_ROOM_KEY = 'lumaro_console_running_room';

export interface RunningRoom {
  roomId: number;
  roomName: string;
  sessionId: number;
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem' | 'removeItem'>;

const positiveId = (value: unknown) => typeof value === 'number' && Number.isSafeInteger(value) && value > 0;

export function runningRoom(storage: Storage = localStorage): RunningRoom | null {
  try {
    const kept = JSON.parse(storage.getItem(RUNNING_ROOM_KEY) ?? 'null') as Partial<RunningRoom> | null;
    if (!kept || !positiveId(kept.roomId) || !positiveId(kept.sessionId)) return null;
    return { roomId: kept.roomId!, sessionId: kept.sessionId!, roomName: String(kept.roomName ?? '') };
  } catch {
    return null;
  }
}

export function rememberRunningRoom(room: RunningRoom, storage: Storage = localStorage): void {
  const kept = runningRoom(storage);
  if (kept && kept.roomId === room.roomId && kept.sessionId === room.sessionId && kept.roomName === room.roomName) {
    return;
  }
  try {
    storage.setItem(RUNNING_ROOM_KEY, JSON.stringify(room));
  } catch {
    // Full or unavailable storage: nothing is offered at the next start.
  }
}

/** Forgets the running room if it is the one of `sessionId` (whichever it is when not given). */
export function forgetRunningRoom(sessionId?: number, storage: Storage = localStorage): void {
  const kept = runningRoom(storage);
  if (kept && sessionId !== undefined && kept.sessionId !== sessionId) return;
  storage.removeItem(RUNNING_ROOM_KEY);
}

let resumeRequest: number | null = null;

/** The host pressed to carry on with this session: its room page starts the voice link at once. */
export function requestResume(sessionId: number): void {
  resumeRequest = sessionId;
}

export function resumeRequested(sessionId: number): boolean {
  return resumeRequest === sessionId;
}

export function clearResumeRequest(sessionId: number): void {
  if (resumeRequest === sessionId) resumeRequest = null;
}
