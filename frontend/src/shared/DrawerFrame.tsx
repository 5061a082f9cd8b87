// The frame of a side drawer: a dimmed layer that closes it, and the drawer at the right edge
// with its title and "关闭". It takes the focus when it opens (on "关闭"), keeps Tab inside,
// closes on Escape and gives the focus back when it closes.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import { keepTabInside, useFocusWhileOpen } from './modalFocus';

export function DrawerFrame({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  const close = useRef<HTMLButtonElement>(null);
  useFocusWhileOpen(close);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    keepTabInside(event, event.currentTarget);
  };
  return (
    <div className="fixed inset-0 z-50">
      <div
        className="absolute inset-0 bg-black/50"
        aria-hidden="true"
        data-testid="drawer-backdrop"
        onClick={onClose}
      />
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        // Takes the focus on a click beside the controls, so Escape and Tab still reach it.
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className="absolute right-0 top-0 flex h-full w-full max-w-xl flex-col border-l border-gray-800 bg-gray-950 shadow-2xl outline-none"
      >
        <div className="flex items-center justify-between border-b border-gray-800 px-4 py-3">
          <h2 className="text-base font-semibold text-white">{title}</h2>
          <button ref={close} type="button" className="admin-button-secondary" onClick={onClose}>
            关闭
          </button>
        </div>
        <div className="flex-1 space-y-3 overflow-y-auto p-4 text-sm">{children}</div>
      </div>
    </div>
  );
}
