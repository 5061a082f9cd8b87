// A layer laid under its field while open: placed from the field's box again on every resize and
// scroll, and closed by a press outside both.
import { useCallback, useEffect, useRef, useState } from 'react';

const LAYER_GAP_PX = 4;

export interface LayerPosition {
  left: number;
  top: number;
  width: number;
}

export function useAnchoredLayer(open: boolean, close: () => void) {
  const [position, setPosition] = useState<LayerPosition>({ left: 0, top: 0, width: 0 });
  const fieldRef = useRef<HTMLDivElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);

  const measure = useCallback(() => {
    const box = fieldRef.current?.getBoundingClientRect();
    if (box) setPosition({ left: box.left, top: box.bottom + LAYER_GAP_PX, width: box.width });
  }, []);

  useEffect(() => {
    if (!open) return;
    const closeOnOutsidePress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (fieldRef.current?.contains(target) || layerRef.current?.contains(target)) return;
      close();
    };
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    document.addEventListener('pointerdown', closeOnOutsidePress, true);
    return () => {
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
      document.removeEventListener('pointerdown', closeOnOutsidePress, true);
    };
  }, [open, measure, close]);

  return { position, measure, fieldRef, layerRef };
}
