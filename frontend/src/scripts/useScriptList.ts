// The scripts list, filtered by the keyword last applied from the search line.
import { useCallback, useState } from 'react';
import { listScripts } from '../api';
import { usePagedList, type PageRequest } from '../shared/usePagedList';
import type { Script } from './scriptForm';

export function useScriptList() {
  const [keyword, setKeyword] = useState('');
  // A new loader for every applied keyword, so a change of keyword alone reloads the list.
  const loadPage = useCallback(
    ({ page, pageSize }: PageRequest) => listScripts({ keyword, page, pageSize }),
    [keyword],
  );
  const list = usePagedList<Script>({ loadPage, loadErrorMessage: '加载剧本数据失败' });
  const applySearch = (text: string) => {
    setKeyword(text.trim());
    list.setPage(1);
  };
  return { list, keyword, applySearch };
}
