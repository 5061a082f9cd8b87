// The centred card of the screens shown before the console, and the status screen drawn in it
// (the stored-token check, a configuration error).
import { element } from './dom';

export const errorBoxClass =
  'rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-center text-sm text-red-300';

export function authCard(...children: Node[]): HTMLElement {
  return element(
    'div',
    { class: 'flex min-h-screen items-center justify-center p-6' },
    element(
      'div',
      {
        class:
          'w-full max-w-md rounded-2xl border border-gray-800 bg-gray-900/85 p-8 shadow-2xl shadow-black/30 backdrop-blur-sm',
      },
      ...children,
    ),
  );
}

export function statusScreen(message: string, tone: 'neutral' | 'error' = 'neutral'): HTMLElement {
  const text =
    tone === 'error'
      ? element('p', { class: errorBoxClass }, message)
      : element('p', { class: 'text-sm text-gray-400' }, message);
  return authCard(
    element(
      'div',
      { class: 'text-center' },
      element('h1', { class: 'text-3xl font-bold text-white' }, 'Lumaro'),
      element('div', { class: 'mt-4' }, text),
    ),
  );
}
