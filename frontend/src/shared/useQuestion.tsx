// A question put to the host in the page's own dialog: `ask` shows it and resolves with the
// answer (true for the agreeing button, false for the other, Escape or a question that was
// replaced). The dialog takes the focus, keeps Tab inside and gives the focus back.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';

export interface Question {
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  /** The agreeing button in the danger style. */
  danger?: boolean;
}

interface Open extends Question {
  answer(ok: boolean): void;
}

function QuestionDialog({ question, onAnswer }: { question: Question; onAnswer(ok: boolean): void }) {
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    cancel.current?.focus();
    return () => before?.focus();
  }, []);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onAnswer(false);
    } else if (event.key === 'Tab') {
      const buttons = [...event.currentTarget.querySelectorAll('button')];
      const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const next = (at + (event.shiftKey ? buttons.length - 1 : 1)) % buttons.length;
      event.preventDefault();
      buttons[next]?.focus();
    }
  };
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/60 p-4">
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="question-title"
        aria-describedby="question-message"
        className="w-full max-w-md space-y-4 rounded-lg border border-gray-700 bg-gray-900 p-5 text-gray-100 shadow-2xl"
        onKeyDown={onKeyDown}
      >
        <h2 id="question-title" className="text-base font-semibold text-white">
          {question.title}
        </h2>
        <p id="question-message" className="text-sm text-gray-200">
          {question.message}
        </p>
        <div className="flex justify-end gap-2">
          <button ref={cancel} type="button" className="admin-button-secondary h-11" onClick={() => onAnswer(false)}>
            {question.cancelLabel}
          </button>
          <button
            type="button"
            className={`${question.danger ? 'admin-button-danger' : 'admin-button-success'} h-11`}
            onClick={() => onAnswer(true)}
          >
            {question.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

/** The dialog to draw (null while nothing is asked) and the operation that asks. */
export function useQuestion() {
  const [open, setOpen] = useState<Open | null>(null);
  const openRef = useRef<Open | null>(null);
  const ask = useCallback(
    (question: Question) =>
      new Promise<boolean>((resolve) => {
        openRef.current?.answer(false);
        const entry: Open = {
          ...question,
          answer: (ok) => {
            if (openRef.current !== entry) return;
            openRef.current = null;
            setOpen(null);
            resolve(ok);
          },
        };
        openRef.current = entry;
        setOpen(entry);
      }),
    [],
  );
  // A dialog that goes away with its page declines.
  useEffect(() => () => openRef.current?.answer(false), []);
  const dialog = open ? <QuestionDialog question={open} onAnswer={open.answer} /> : null;
  return { dialog, ask };
}
