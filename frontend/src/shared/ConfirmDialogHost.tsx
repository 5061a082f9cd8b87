// The page's own confirmation dialog: draws the question `confirmAction` put, keeps focus and
// Tab inside it while it is open, declines on Escape, and gives focus back when it closes.
import { useEffect, useId, useRef, useSyncExternalStore, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { currentConfirm, registerConfirmHost, subscribeConfirms, type PendingConfirm } from './confirmAction';
import { keepTabInside, useFocusWhileOpen } from './modalFocus';

export function ConfirmDialogHost() {
  const pending = useSyncExternalStore(subscribeConfirms, currentConfirm, currentConfirm);
  useEffect(registerConfirmHost, []);
  return pending ? createPortal(<ConfirmDialog key={pending.id} pending={pending} />, document.body) : null;
}

/** Makes everything beside `frame`, a child of the document's body, inert; the function returned undoes it. */
function isolate(frame: HTMLElement): () => void {
  const siblings = Array.from(document.body.children).filter(
    (element): element is HTMLElement => element instanceof HTMLElement && element !== frame && !element.inert,
  );
  for (const element of siblings) element.inert = true;
  return () => {
    for (const element of siblings) element.inert = false;
  };
}

/** Keys in the dialog: Escape declines, Tab and Shift+Tab go round its buttons, none reaches the page. */
function onDialogKey(event: KeyboardEvent<HTMLDivElement>, pending: PendingConfirm) {
  event.stopPropagation();
  if (event.key === 'Escape') {
    event.preventDefault();
    pending.answer(false);
    return;
  }
  keepTabInside(event, event.currentTarget);
}

function ConfirmDialog({ pending }: { pending: PendingConfirm }) {
  const messageId = useId();
  const frame = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);

  useFocusWhileOpen(cancel, () => (frame.current ? isolate(frame.current) : () => {}));

  return (
    // The frame takes focus on a click beside the buttons, so Escape and Tab still reach it.
    <div
      ref={frame}
      tabIndex={-1}
      className="fixed inset-0 z-60 flex items-center justify-center p-4 outline-none"
      onKeyDown={(event) => onDialogKey(event, pending)}
    >
      <div className="absolute inset-0 bg-black/50 backdrop-blur-sm" aria-hidden="true" />
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={messageId}
        className="relative w-full max-w-sm rounded-lg border border-gray-800 bg-gray-950 p-5 shadow-2xl"
      >
        <p id={messageId} className="text-sm leading-6 text-gray-100">
          {pending.message}
        </p>
        <div className="mt-5 flex justify-end gap-2">
          <button ref={cancel} type="button" className="admin-button-secondary" onClick={() => pending.answer(false)}>
            {pending.cancelLabel}
          </button>
          <button type="button" className="admin-button-danger" onClick={() => pending.answer(true)}>
            {pending.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
