import { createRootRouteWithContext, ErrorComponent, Navigate } from '@tanstack/react-router';
import { ConsoleLayout } from '../shell/ConsoleLayout';
import type { RouterContext } from '../shell/routerContext';

function NotFoundRedirect() {
  return <Navigate to="/" replace />;
}

export const Route = createRootRouteWithContext<RouterContext>()({
  component: ConsoleLayout,
  notFoundComponent: NotFoundRedirect,
  errorComponent: ErrorComponent,
});
