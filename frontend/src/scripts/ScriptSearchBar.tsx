import { Search, X } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { cardClass, inputClass, primaryButtonClass, secondaryButtonClass } from '../shared/styles';

export interface ScriptSearchBarProps {
  /** The keyword the list is filtered by now. */
  keyword: string;
  busy: boolean;
  onSearch: (text: string) => void;
}

/** The search line above the scripts table: the typed text applies on "搜索" or Enter. */
export function ScriptSearchBar({ keyword, busy, onSearch }: ScriptSearchBarProps) {
  const [searchText, setSearchText] = useState('');
  const clearSearch = () => {
    setSearchText('');
    onSearch('');
  };
  // Enter does what "搜索" does, and not while that button is disabled.
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !event.nativeEvent.isComposing && !busy) onSearch(searchText);
  };
  return (
    <div className={`${cardClass} flex flex-col gap-2 p-4 md:flex-row md:items-center`}>
      <div className="relative flex-1">
        <Search size={16} className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-gray-500" />
        <input
          type="search"
          className={`${inputClass} pl-9`}
          placeholder="搜索剧本名称或介绍"
          value={searchText}
          onChange={(event) => setSearchText(event.target.value)}
          onKeyDown={onSearchKey}
        />
      </div>
      <button type="button" className={primaryButtonClass} disabled={busy} onClick={() => onSearch(searchText)}>
        <Search size={16} />
        搜索
      </button>
      <button
        type="button"
        className={secondaryButtonClass}
        disabled={busy || (searchText === '' && keyword === '')}
        onClick={clearSearch}
      >
        <X size={16} />
        清空
      </button>
    </div>
  );
}
