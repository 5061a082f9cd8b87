// The routed console of a signed-in host: loaded as its own chunk, so that the sign-in form does
// not wait for the router and the pages' shared code.
import { RouterProvider } from '@tanstack/react-router';
import { useEffect } from 'react';
import { ConfirmDialogHost } from '../shared/ConfirmDialogHost';
import { answerWindowClose } from '../shared/leaveGuard';
import { ConsoleSessionContext } from '../shell/consoleSession';
import { consoleRouter } from '../shell/router';
import type { RouterContext } from '../shell/routerContext';

export default function SignedInConsole({ session }: { session: RouterContext }) {
  // Matches keep the router context they were made with; a new sign-in refreshes them.
  useEffect(() => {
    void consoleRouter.invalidate();
  }, [session]);
  // The desktop window asks the console before it closes.
  useEffect(() => answerWindowClose(window as unknown as Record<string, unknown>), []);

  return (
    <ConsoleSessionContext.Provider value={session}>
      <RouterProvider router={consoleRouter} context={session} />
      <ConfirmDialogHost />
    </ConsoleSessionContext.Provider>
  );
}
