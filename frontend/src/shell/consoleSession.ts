import { createContext, useContext } from 'react';
import { placeholderContext, type RouterContext } from './routerContext';

/**
 * The signed-in user and the sign-out operation, as the root component holds them now. The router
 * outlives sign-outs and keeps the context of its matches from the time they were made, so the
 * shell reads these from React context, which always carries the current values.
 */
export const ConsoleSessionContext = createContext<RouterContext>(placeholderContext);

export function useConsoleSession(): RouterContext {
  return useContext(ConsoleSessionContext);
}
