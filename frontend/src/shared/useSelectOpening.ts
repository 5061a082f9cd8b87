// The open state and the typed keyword of a drop-down whose list lies under its field.
import { useCallback, useState } from 'react';
import { useAnchoredLayer } from './useAnchoredLayer';

export function useSelectOpening<T>(disabled: boolean | undefined, onChange: (id: string, record?: T) => void) {
  const [open, setOpen] = useState(false);
  const [keyword, setKeyword] = useState('');
  const closeList = useCallback(() => setOpen(false), []);
  const layer = useAnchoredLayer(open, closeList);

  const openList = () => {
    if (disabled || open) return;
    layer.measure();
    setOpen(true);
  };
  const type = (text: string) => {
    setKeyword(text);
    openList();
  };
  const toggle = () => (open ? closeList() : openList());
  const pick = (id: string, record?: T) => {
    onChange(id, record);
    setKeyword('');
    closeList();
  };
  const clear = () => {
    onChange('');
    setKeyword('');
  };

  return { ...layer, open, keyword, openList, type, toggle, pick, clear };
}
