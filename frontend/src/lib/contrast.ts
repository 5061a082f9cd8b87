// The console's high-contrast look: on when the system asks for more contrast or when the host
// turned it on in the settings (kept in local storage); the style sheet keys off the document's
// `data-contrast` attribute.

export const CONTRAST_KEY = 'lumaro_console_contrast';
const MORE = 'more';
const query = '(prefers-contrast: more)';

function systemWantsMore(): boolean {
  return typeof matchMedia === 'function' && matchMedia(query).matches;
}

/** The host's own choice in the settings. */
export function highContrastChosen(): boolean {
  try {
    return localStorage.getItem(CONTRAST_KEY) === MORE;
  } catch {
    return false;
  }
}

/** Whether the page shows the high-contrast look now. */
export function highContrastShown(): boolean {
  return document.documentElement.dataset.contrast === MORE;
}

function apply(): void {
  const root = document.documentElement;
  if (highContrastChosen() || systemWantsMore()) root.dataset.contrast = MORE;
  else delete root.dataset.contrast;
}

/** Records the host's choice and shows the look that follows from it. */
export function chooseHighContrast(on: boolean): void {
  if (on) localStorage.setItem(CONTRAST_KEY, MORE);
  else localStorage.removeItem(CONTRAST_KEY);
  apply();
}

/** Shows the look at page start and follows the system's preference as it changes. */
export function followContrast(): void {
  apply();
  if (typeof matchMedia === 'function') matchMedia(query).addEventListener('change', apply);
}
