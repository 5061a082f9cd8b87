// Asking for a release's download address and handing it to the system browser.
import { useRef } from 'react';
import { createAppReleaseDownloadUrl } from '../api';
import { openExternalUrl } from '../lib/hostBridge';
import { errorMessageOf } from '../shared/pagedList';
import { DOWNLOAD_ERROR_MESSAGE, downloadUrlOf, type AppRelease } from './releaseList';

/** The download action; its failures go to the page's message line through `setMessage`. */
export function useReleaseDownload(setMessage: (message: string) => void) {
  // Releases whose download is being asked for: a second press meanwhile would open a second
  // address in the browser.
  const downloading = useRef(new Set<number>());

  return async (release: AppRelease) => {
    if (downloading.current.has(release.id)) return;
    downloading.current.add(release.id);
    setMessage('');
    try {
      const url = downloadUrlOf(await createAppReleaseDownloadUrl(release.id));
      if (url === null) setMessage(DOWNLOAD_ERROR_MESSAGE);
      else await openExternalUrl(url);
    } catch (failure) {
      setMessage(errorMessageOf(failure, DOWNLOAD_ERROR_MESSAGE));
    } finally {
      downloading.current.delete(release.id);
    }
  };
}
