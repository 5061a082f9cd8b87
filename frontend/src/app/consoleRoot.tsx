// The React root of the signed-in console, in the chunk that loads behind the sign-in form.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import type { RouterContext } from '../shell/routerContext';
import SignedInConsole from './SignedInConsole';

/** Draws the routed console into `container`; the function returned takes it down again. */
export function mountConsole(container: HTMLElement, session: RouterContext): () => void {
  const root = createRoot(container);
  root.render(
    <StrictMode>
      <SignedInConsole session={session} />
    </StrictMode>,
  );
  return () => root.unmount();
}
