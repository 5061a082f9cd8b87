// The feeds' failures and recoveries written into the session's event log.
import { useMemo } from 'react';
import type { EventLog } from '../eventLog/eventLog';
import { logFeedFailure, logFeedRecovered } from '../eventLog/sessionEvents';
import type { FeedReport } from '../feeds/useSessionFeeds';

export function useFeedReport(log: EventLog): FeedReport {
  return useMemo(
    () => ({
      failed: (feed, text) => logFeedFailure(log, feed, text),
      recovered: (feed) => logFeedRecovered(log, feed),
    }),
    [log],
  );
}
