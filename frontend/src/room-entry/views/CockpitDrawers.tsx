// The drawers of the host's own tools, shown beside the session's drawers: the table roster and
// the event log.
import type { RuntimeSnapshot } from '../types';
import { EventLogDrawer } from '../eventLog/EventLogDrawer';
import { EVENT_LOG_LIMIT, type EventLog } from '../eventLog/eventLog';
import { RosterDrawer } from './RosterDrawer';

export type CockpitDrawerKind = 'roster' | 'log';

export function isCockpitDrawer(kind: string | null): kind is CockpitDrawerKind {
  return kind === 'roster' || kind === 'log';
}

export interface CockpitDrawerProps {
  kind: CockpitDrawerKind;
  snapshot: RuntimeSnapshot;
  log: EventLog;
  onClose: () => void;
}

export function CockpitDrawer({ kind, snapshot, log, onClose }: CockpitDrawerProps) {
  return kind === 'roster' ? (
    <RosterDrawer snapshot={snapshot} onClose={onClose} />
  ) : (
    <EventLogDrawer log={log} limit={EVENT_LOG_LIMIT} onClose={onClose} />
  );
}
