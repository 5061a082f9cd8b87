import { createMemoryHistory, createRouter, type ErrorComponentProps } from '@tanstack/react-router';
import { routeTree } from '../routeTree.gen';
import { placeholderContext } from './routerContext';

// A page's failure is not caught per page: it is passed up to the root route, whose
// default error notice replaces the whole console.
function PassUpError({ error }: ErrorComponentProps): never {
  throw error;
}

export const consoleRouter = createRouter({
  routeTree,
  history: createMemoryHistory({ initialEntries: ['/rooms'] }),
  context: placeholderContext,
  defaultErrorComponent: PassUpError,
});

// The history lives in memory, so routes without a navigation entry (/scripts, /tablets) are
// reached through the router itself. Only test builds (VITE_LUMARO_TEST_HOOKS=1) hand it to the
// window for the end-to-end and WebDriver tests; in a shipped page no script can navigate it.
declare global {
  interface Window {
    __lumaroRouter?: typeof consoleRouter;
  }
}
if (import.meta.env.VITE_LUMARO_TEST_HOOKS === '1') window.__lumaroRouter = consoleRouter;

declare module '@tanstack/react-router' {
  interface Register {
    router: typeof consoleRouter;
  }
}
