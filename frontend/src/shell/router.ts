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
// reached through the router itself; end-to-end tests and a person at the web inspector use this.
declare global {
  interface Window {
    __lumaroRouter?: typeof consoleRouter;
  }
}
window.__lumaroRouter = consoleRouter;

declare module '@tanstack/react-router' {
  interface Register {
    router: typeof consoleRouter;
  }
}
