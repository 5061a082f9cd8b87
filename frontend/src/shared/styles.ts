// Surface styles shared by the list pages.

export const cardClass = 'rounded-lg border border-gray-800 bg-gray-900 shadow-sm shadow-black/10';
export const inputClass =
  'h-9 w-full rounded-md border border-gray-700 bg-gray-950 px-3 py-1.5 text-sm text-gray-100 transition-colors placeholder:text-gray-600 focus:border-blue-500 focus:outline-none focus:ring-1 focus:ring-blue-500/40';
/** `inputClass` without its fixed height, with 0.5rem vertical inner spacing, for multi-line fields. */
export const textAreaClass =
  'w-full resize-y rounded-md border border-gray-700 bg-gray-950 px-3 py-2 text-sm text-gray-100 transition-colors placeholder:text-gray-600 focus:border-blue-500 focus:outline-none focus:ring-1 focus:ring-blue-500/40';
export const primaryButtonClass =
  'inline-flex h-9 items-center justify-center gap-1.5 rounded-md bg-blue-600 px-3 text-sm font-medium text-white transition-colors hover:bg-blue-500 disabled:cursor-not-allowed disabled:opacity-50';
export const secondaryButtonClass =
  'inline-flex h-9 items-center justify-center gap-1.5 rounded-md border border-gray-700 bg-gray-900 px-3 text-sm font-medium text-gray-100 transition-colors hover:bg-gray-800 disabled:cursor-not-allowed disabled:opacity-50';
// Clipping, not hiding, the overflow keeps the frame from being a scroll container, so the sticky
// head of its table sticks to the page's scrolling section.
export const tableFrameClass = 'overflow-clip rounded-md border border-gray-800 bg-gray-900 shadow-sm shadow-black/10';
export const tableClass = 'min-w-full border-separate border-spacing-0 text-sm';
export const tableHeadClass = 'sticky top-0 z-10 bg-gray-950 text-gray-400';
export const headerCellClass = 'border-b border-gray-800 px-3 py-2 text-left text-xs font-medium tracking-normal';
export const bodyCellClass = 'border-b border-gray-800 px-3 py-2 text-sm text-gray-300';
/** `bodyCellClass` with another text colour in place of gray-300 (two colour classes would clash). */
export function bodyCellWith(color: string): string {
  return bodyCellClass.replace('text-gray-300', color);
}
export const bodyRowClass = 'bg-gray-900 transition-colors hover:bg-gray-800/70';
