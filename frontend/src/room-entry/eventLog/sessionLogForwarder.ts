// The session's event log, copied into the host log: entries gathered for a short while and sent
// oldest first, so that a support call has the cockpit's account of the session beside the host's.
import { useEffect } from 'react';
import type { AppendSessionLog } from '../services';
import type { EventLog } from './eventLog';

/** How long new entries wait to be sent together; a running count sends only its newest line. */
export const SESSION_LOG_FORWARD_MS = 2000;

export interface ForwarderTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** Sends what the log gains after `start`; `stop` sends what is still waiting. */
export function forwardSessionLog(
  sessionId: number,
  log: EventLog,
  append: AppendSessionLog,
  timers: ForwarderTimers,
): () => void {
  let sentSeq = log.forwardedSeq;
  let timer: unknown = null;

  const send = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
    // Newest first in the log; entries a later one replaced are gone from it, and not sent.
    const fresh = log.entries().filter((entry) => entry.seq > sentSeq);
    if (fresh.length === 0) return;
    sentSeq = fresh[0].seq;
    log.forwardedSeq = sentSeq;
    append(
      sessionId,
      fresh.reverse().map(({ at, kind, text }) => ({ at, kind, text })),
    );
  };
  const schedule = () => {
    if (timer === null) timer = timers.setTimeout(send, SESSION_LOG_FORWARD_MS);
  };

  const unsubscribe = log.subscribe(schedule);
  if ((log.entries()[0]?.seq ?? 0) > sentSeq) schedule();
  return () => {
    unsubscribe();
    send();
  };
}

const windowTimers: ForwarderTimers = {
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number | undefined),
};

/** Copies the session's event log into the host log while the session is shown. */
export function useForwardedSessionLog(sessionId: number | null, log: EventLog, append: AppendSessionLog | undefined) {
  useEffect(() => {
    if (sessionId === null || !append) return;
    return forwardSessionLog(sessionId, log, append, windowTimers);
  }, [sessionId, log, append]);
}
