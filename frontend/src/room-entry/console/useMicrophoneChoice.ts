// The host's choice to run a session's voice link with or without the microphone, remembered
// per session in the record the session's voice links keep: entering the room again, or resuming
// the broadcast after a reload, starts the link the way the host last chose for that session.
// Before a session is held the choice is the page's own, and becomes the session's once it is.
import { useCallback, useEffect, useState } from 'react';
import type { SessionMemory } from '../sessionMemory';
import { keptVoiceSession } from '../voice/voiceSessionMemory';

/** Where earlier versions of the console kept the choice; read for a session without another. */
function earlierChoice(memory: SessionMemory, sessionId: number): boolean | null {
  const stored = memory.read(sessionId, 'microphone');
  return typeof stored === 'object' && stored !== null && typeof (stored as { on?: unknown }).on === 'boolean'
    ? (stored as { on: boolean }).on
    : null;
}

function storedChoice(memory: SessionMemory, sessionId: number | null): boolean | null {
  if (sessionId === null) return null;
  return keptVoiceSession(sessionId).collectAudio() ?? earlierChoice(memory, sessionId);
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
      keptVoiceSession(sessionId).setCollectAudio(!noMicrophone);
    }
  }, [memory, sessionId, noMicrophone]);
  const setNoMicrophone = useCallback(
    (noMicrophone: boolean) => {
      setHeld((before) => ({ ...before, noMicrophone }));
      if (sessionId !== null) keptVoiceSession(sessionId).setCollectAudio(!noMicrophone);
    },
    [sessionId],
  );
  return [current.noMicrophone, setNoMicrophone] as const;
}
