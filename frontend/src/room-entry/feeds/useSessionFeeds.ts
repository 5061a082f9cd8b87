// The session's two polling feeds as page state: the held snapshot (the newest by revision, from
// polls and control replies alike), the decision list and each feed's failure text.
import { useCallback, useEffect, useState } from 'react';
import type { RoomServices } from '../services';
import type { Decision, RuntimeSnapshot } from '../types';
import { keepNewer } from './revision';
import { SessionPoller } from './SessionPoller';

export interface FeedErrors {
  runtime?: string;
  audit?: string;
}

export type FeedName = 'runtime' | 'audit';

/** Where the feeds tell that one of them failed (every failed poll) or answers again. */
export interface FeedReport {
  failed(feed: FeedName, text: string): void;
  recovered(feed: FeedName): void;
}

export function useSessionFeeds(services: RoomServices, sessionId: number | null, report: FeedReport) {
  const [snapshot, setSnapshot] = useState<RuntimeSnapshot | null>(null);
  // The decision list and the session it came for (none before the first reply).
  const [decisions, setDecisions] = useState<{ list: Decision[]; of: number | null }>({ list: [], of: null });
  const [feedErrors, setFeedErrors] = useState<FeedErrors>({});

  useEffect(() => {
    if (sessionId === null) return;
    const failed = { runtime: false, audit: false };
    const feeds = services.openFeeds();
    const poller = new SessionPoller({
      sessionId,
      fetchRuntime: feeds.fetchRuntime,
      fetchDecisions: feeds.fetchDecisions,
      setInterval: services.setInterval,
      clearInterval: services.clearInterval,
      onRuntime: (incoming) => {
        if (failed.runtime) report.recovered('runtime');
        failed.runtime = false;
        setSnapshot((held) => keepNewer(held, incoming));
        setFeedErrors((errors) => (errors.runtime ? { ...errors, runtime: '' } : errors));
      },
      onRuntimeError: (text) => {
        failed.runtime = true;
        report.failed('runtime', text);
        setFeedErrors((errors) => ({ ...errors, runtime: text }));
      },
      onDecisions: (list) => {
        if (failed.audit) report.recovered('audit');
        failed.audit = false;
        setDecisions({ list, of: sessionId });
        setFeedErrors((errors) => (errors.audit ? { ...errors, audit: '' } : errors));
      },
      onAuditError: (text) => {
        failed.audit = true;
        report.failed('audit', text);
        setFeedErrors((errors) => ({ ...errors, audit: text }));
      },
    });
    poller.start();
    return () => {
      poller.stop();
      feeds.close();
    };
  }, [services, sessionId, report]);

  /** A control reply: held unless a newer snapshot already is. */
  const takeReply = useCallback((reply: RuntimeSnapshot) => setSnapshot((held) => keepNewer(held, reply)), []);
  /** Forgets the session's feeds, for the next session. */
  const clearFeeds = useCallback(() => {
    setSnapshot(null);
    setDecisions({ list: [], of: null });
    setFeedErrors({});
  }, []);

  const decisionsLoaded = sessionId !== null && decisions.of === sessionId;
  return { snapshot, decisions: decisions.list, decisionsLoaded, feedErrors, takeReply, clearFeeds };
}
