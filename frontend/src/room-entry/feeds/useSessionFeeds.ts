// The session's two polling feeds as page state: the held snapshot (the newest by revision, from
// polls and control replies alike), the decision list and each feed's failure text.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RoomServices, SessionFeeds } from '../services';
import type { Decision, RuntimeSnapshot } from '../types';
import { pendingMessages } from './feedHead';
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

const FRAME_LIMIT_MS = 250;

/** Runs `callback` once the next frame is on screen, or after a moment on a page that draws none. */
function afterNextFrame(callback: () => void): () => void {
  let done = false;
  const once = () => {
    if (!done) callback();
    done = true;
  };
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => setTimeout(once, 0)) : null;
  const limit = setTimeout(once, FRAME_LIMIT_MS);
  return () => {
    done = true;
    if (frame !== null) cancelAnimationFrame(frame);
    clearTimeout(limit);
  };
}

/**
 * Where the effect keeps the poller's feeds. A long session's first answer may be its head: the
 * feeds hear when a head held is on screen, and the rest follows.
 */
function useOpenFeeds(snapshot: RuntimeSnapshot | null) {
  const feedsRef = useRef<SessionFeeds | null>(null);
  useEffect(() => {
    if (snapshot && pendingMessages(snapshot.messages ?? []) > 0)
      return afterNextFrame(() => feedsRef.current?.drawn());
  }, [snapshot]);
  return feedsRef;
}

export function useSessionFeeds(services: RoomServices, sessionId: number | null, report: FeedReport) {
  const [snapshot, setSnapshot] = useState<RuntimeSnapshot | null>(null);
  // The decision list and the session it came for (none before the first reply).
  const [decisions, setDecisions] = useState<{ list: Decision[]; of: number | null }>({ list: [], of: null });
  const [feedErrors, setFeedErrors] = useState<FeedErrors>({});
  const feedsRef = useOpenFeeds(snapshot);

  useEffect(() => {
    if (sessionId === null) return;
    const failed = { runtime: false, audit: false };
    const feeds = services.openFeeds();
    feedsRef.current = feeds;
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
  }, [services, sessionId, report, feedsRef]);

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
