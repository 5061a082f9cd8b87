// What the room console writes into the session's event log, in the log's own words.
import { useState } from 'react';
import { EVENT_LOG_TEXTS } from './EventLogDrawer';
import type { SpeakerChange } from '../roomSpeakers';
import { EVENT_LOG_LIMIT, EventLog, readEntries } from './eventLog';
import { REMEMBERED_SESSIONS, type SessionMemory } from '../sessionMemory';
import type { SessionNotice } from '../types';

/**
 * A notice, in the log by its kind: filed voice inputs as their own kind, the preparation count
 * on one line.
 */
export function logNotice(log: EventLog, { kind, text }: SessionNotice): void {
  if (kind === 'filed') log.add('voice', text);
  else if (kind === 'progress') log.add('notice', text, { replaceKey: 'preparation' });
  else log.add(kind, text);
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

/** A press on the speakers: mute on its own line, a slider's run of changes as one line at its last level. */
export function logSpeakerChange(log: EventLog, change: SpeakerChange): void {
  if (change.muted !== undefined) log.add('control', change.muted ? EVENT_LOG_TEXTS.muted : EVENT_LOG_TEXTS.unmuted);
  if (change.level !== undefined) {
    log.add('control', EVENT_LOG_TEXTS.volume(Math.round(change.level * 100)), { replaceKey: 'volume' });
  }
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

const openLogs = new WeakMap<SessionMemory, Map<number, EventLog>>();

/**
 * The log of a game session, the same one on every visit of its room: kept in the memory's
 * storage, so that a reload finds it too. Logs of sessions long unused are let go.
 */
export function sessionEventLog(memory: SessionMemory, sessionId: number, now: () => number): EventLog {
  let logs = openLogs.get(memory);
  if (!logs) openLogs.set(memory, (logs = new Map()));
  let log = logs.get(sessionId);
  if (log) {
    logs.delete(sessionId);
  } else {
    log = new EventLog(now, EVENT_LOG_LIMIT, {
      load: () => readEntries(memory.read(sessionId, 'events')),
      save: (entries) => memory.write(sessionId, 'events', entries),
      loadForwarded: () => memory.read(sessionId, 'forwarded'),
      saveForwarded: (seq) => memory.write(sessionId, 'forwarded', seq),
    });
  }
  logs.set(sessionId, log);
  for (const id of logs.keys()) if (logs.size > REMEMBERED_SESSIONS) logs.delete(id);
  return log;
}

/** The log of the session shown; while none is, a log of the page's own that nothing keeps. */
export function useSessionEventLog(sessionId: number | null, memory: SessionMemory, now: () => number): EventLog {
  const [unsaved] = useState(() => new EventLog(now));
  const [held, setHeld] = useState<{ sessionId: number | null; log: EventLog }>(() => ({
    sessionId,
    log: sessionId === null ? unsaved : sessionEventLog(memory, sessionId, now),
  }));
  if (held.sessionId !== sessionId) {
    const next = { sessionId, log: sessionId === null ? unsaved : sessionEventLog(memory, sessionId, now) };
    setHeld(next);
    return next.log;
  }
  return held.log;
}
