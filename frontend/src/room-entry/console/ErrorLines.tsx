// The page's message line (a failed load or action) and each feed's failure, above the layout.
import type { FeedErrors } from '../session/useSessionFeeds';

export function ErrorLines({ pageError, feedErrors }: { pageError: string; feedErrors: FeedErrors }) {
  return (
    <>
      {pageError ? (
        <div role="alert" className="rounded-md border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-200">
          {pageError}
        </div>
      ) : null}
      {feedErrors.runtime ? (
        <p role="alert" className="text-sm text-red-400">
          {feedErrors.runtime}
        </p>
      ) : null}
      {feedErrors.audit ? (
        <p role="alert" className="text-sm text-red-400">
          {feedErrors.audit}
        </p>
      ) : null}
    </>
  );
}
