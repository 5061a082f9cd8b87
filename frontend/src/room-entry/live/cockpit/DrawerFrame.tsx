// The frame of a side drawer: a dimmed layer that closes it, and the drawer at the right edge
// with its title and "关闭".
import type { ReactNode } from 'react';

export function DrawerFrame({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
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
        className="absolute right-0 top-0 flex h-full w-full max-w-xl flex-col border-l border-gray-800 bg-gray-950 shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-gray-800 px-4 py-3">
          <h2 className="text-base font-semibold text-white">{title}</h2>
          <button type="button" className="admin-button-secondary" onClick={onClose}>
            关闭
          </button>
        </div>
        <div className="flex-1 space-y-3 overflow-y-auto p-4 text-sm">{children}</div>
      </div>
    </div>
  );
}
