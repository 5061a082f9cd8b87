// What the room console writes into the session's event log, in the log's own words.
import { useState } from 'react';
import { EVENT_LOG_TEXTS } from './EventLogDrawer';
import { EventLog } from './eventLog';
import { FILED_VOICE_PREFIX, PREPARATION_COUNT_PREFIX } from '../../voice/VoiceLink';

/** A notice of the voice link: filed voice inputs as their own kind, the preparation count on one line. */
export function logNotice(log: EventLog, message: string): void {
  if (message.startsWith(FILED_VOICE_PREFIX)) log.add('voice', message);
  else if (message.startsWith(PREPARATION_COUNT_PREFIX)) log.add('notice', message, { replaceKey: 'preparation' });
  else log.add('notice', message);
}

function controlName(operation: string): string {
  return EVENT_LOG_TEXTS.controls[operation] ?? operation;
}

export function logControl(log: EventLog, operation: string): void {
  log.add('control', EVENT_LOG_TEXTS.controlPressed(controlName(operation)));
}

export function logCollectAudio(log: EventLog, on: boolean): void {
  log.add('control', on ? EVENT_LOG_TEXTS.microphoneOn : EVENT_LOG_TEXTS.microphoneOff);
}

export function logControlFailure(log: EventLog, operation: string, text: string): void {
  log.add('control', EVENT_LOG_TEXTS.controlFailed(controlName(operation), text));
}

/**
 * A failure of a polling feed; the same failure repeated every poll stays one line (with the
 * time of its newest repeat), so a long outage does not push everything else out of the log.
 */
export function logFeedFailure(log: EventLog, feed: 'runtime' | 'audit', text: string): void {
  const line = feed === 'runtime' ? EVENT_LOG_TEXTS.runtimeFailed(text) : EVENT_LOG_TEXTS.auditFailed(text);
  log.add('feed', line, { replaceKey: `${feed}:${text}` });
}

export function logFeedRecovered(log: EventLog, feed: 'runtime' | 'audit'): void {
  log.add('feed', feed === 'runtime' ? EVENT_LOG_TEXTS.runtimeBack : EVENT_LOG_TEXTS.auditBack);
}

/** One log per game session: a new session id starts an empty log. */
export function useSessionEventLog(sessionId: number | null, now: () => number = Date.now): EventLog {
  const [held, setHeld] = useState(() => ({ sessionId, log: new EventLog(now) }));
  if (held.sessionId !== sessionId) {
    const next = { sessionId, log: new EventLog(now) };
    setHeld(next);
    return next.log;
  }
  return held.log;
}
