// The host's choice to run a session's voice link with or without the microphone, remembered
// per session: entering the room again, or resuming the broadcast after a reload, starts the
// link the way the host last chose for that session. Before a session is held the choice is the
// page's own, and becomes the session's once it is.
import { useCallback, useEffect, useState } from 'react';
import type { SessionMemory } from '../sessionMemory';

function storedChoice(memory: SessionMemory, sessionId: number | null): boolean | null {
  if (sessionId === null) return null;
  const stored = memory.read(sessionId, 'microphone');
  return typeof stored === 'object' && stored !== null && typeof (stored as { on?: unknown }).on === 'boolean'
    ? (stored as { on: boolean }).on
    : null;
}

/** [no microphone, set it]: true (no microphone) until the host or the session's record says otherwise. */
export function useMicrophoneChoice(memory: SessionMemory, sessionId: number | null) {
  const [held, setHeld] = useState(() => ({ sessionId, noMicrophone: !(storedChoice(memory, sessionId) ?? false) }));
  let current = held;
  if (held.sessionId !== sessionId) {
    const stored = storedChoice(memory, sessionId);
    current = { sessionId, noMicrophone: stored === null ? held.noMicrophone : !stored };
    setHeld(current);
  }
  // A choice made before the session was held becomes the session's.
  const noMicrophone = current.noMicrophone;
  useEffect(() => {
    if (sessionId !== null && storedChoice(memory, sessionId) === null) {
      memory.write(sessionId, 'microphone', { on: !noMicrophone });
    }
  }, [memory, sessionId, noMicrophone]);
  const setNoMicrophone = useCallback(
    (noMicrophone: boolean) => {
      setHeld((before) => ({ ...before, noMicrophone }));
      if (sessionId !== null) memory.write(sessionId, 'microphone', { on: !noMicrophone });
    },
    [memory, sessionId],
  );
  return [current.noMicrophone, setNoMicrophone] as const;
}
