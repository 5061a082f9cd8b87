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

declare module '@tanstack/react-router' {
  interface Register {
    router: typeof consoleRouter;
  }
}
