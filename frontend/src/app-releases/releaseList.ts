// The releases list and its loads, and the reading of a download-address answer.
import { useCallback, useRef, useState } from 'react';
import { errorMessageOf } from '../shared/pagedList';
import type { AppRelease } from '../records';

export type { AppRelease };

export const LOAD_ERROR_MESSAGE = '加载应用版本失败';
export const DOWNLOAD_ERROR_MESSAGE = '生成下载地址失败';

/** The address of a download-address answer, or null when the answer carries none. */
export function downloadUrlOf(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { downloadUrl } = answer as Record<string, unknown>;
  return typeof downloadUrl === 'string' && downloadUrl.trim() !== '' ? downloadUrl : null;
}

/**
 * The list, its loading flag and the page's message line. Loads overlap ("刷新" during a load);
 * only the latest applies its answer or failure and lowers the flag.
 */
export function useReleaseList(fetchReleases: () => Promise<unknown>) {
  const [releases, setReleases] = useState<AppRelease[]>([]);
  const [loading, setLoading] = useState(true);
  const [message, setMessage] = useState('');
  const sequence = useRef(0);

  const load = useCallback(async () => {
    const mine = ++sequence.current;
    setLoading(true);
    setMessage('');
    try {
      const answer = await fetchReleases();
      if (sequence.current === mine) setReleases(Array.isArray(answer) ? answer : []);
    } catch (failure) {
      if (sequence.current === mine) setMessage(errorMessageOf(failure, LOAD_ERROR_MESSAGE));
    } finally {
      if (sequence.current === mine) setLoading(false);
    }
  }, [fetchReleases]);

  return { releases, loading, message, setMessage, load };
}
