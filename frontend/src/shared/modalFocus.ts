// Focus inside a modal layer (a question, a drawer): it moves in when the layer opens, Tab and
// Shift+Tab go round the layer's own controls, and it goes back to where it was when it closes.
import { useEffect, type KeyboardEvent, type RefObject } from 'react';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE));
}

/** Keeps a Tab key press inside `root`: the next (or, with Shift, previous) control, round the end. */
export function keepTabInside(event: KeyboardEvent<HTMLElement>, root: HTMLElement): void {
  if (event.key !== 'Tab') return;
  const controls = focusables(root);
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : (at + 1) % controls.length;
  event.preventDefault();
  controls[next].focus();
}

/**
 * While the component is mounted, focus is on `first` (when it is drawn); on unmount it goes back
 * to the element that had it when the layer opened, if that is still on the page. `around` runs
 * once the focus has moved in and may answer its own undo (the question makes the page inert).
 */
export function useFocusWhileOpen(first: RefObject<HTMLElement | null>, around?: () => () => void): void {
  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const undo = around?.() ?? (() => {});
    first.current?.focus();
    return () => {
      undo();
      if (opener?.isConnected) opener.focus();
    };
    // The layer takes the focus once, when it opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
