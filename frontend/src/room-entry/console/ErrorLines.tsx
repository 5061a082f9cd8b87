// The page's message line (a failed load or action) and each feed's failure, above the layout.
// One outage fails every feed alike; a text already shown above is not repeated.
import type { FeedErrors } from '../feeds/useSessionFeeds';

export function ErrorLines({ pageError, feedErrors }: { pageError: string; feedErrors: FeedErrors }) {
  const feedLines = [feedErrors.runtime, feedErrors.audit].filter(
    (text, at, all): text is string => Boolean(text) && text !== pageError && all.indexOf(text) === at,
  );
  return (
    <>
      {pageError ? (
        <div role="alert" className="rounded-md border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-200">
          {pageError}
        </div>
      ) : null}
      {feedLines.map((text) => (
        <p key={text} role="alert" className="text-sm text-red-400">
          {text}
        </p>
      ))}
    </>
  );
}
