import { createMemoryHistory, createRouter, RouterProvider } from '@tanstack/react-router';
import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { routeTree } from '../routeTree.gen';
import { placeholderContext } from '../shell/routerContext';

afterEach(() => {
  vi.unstubAllGlobals();
});

async function open(path: string) {
  // Every request stays unanswered: only the routing is looked at.
  vi.stubGlobal('fetch', () => new Promise(() => undefined));
  const history = createMemoryHistory({ initialEntries: ['/settings', path] });
  const router = createRouter({ routeTree, history, context: placeholderContext });
  render(<RouterProvider router={router} />);
  await router.load();
  return { router, history };
}

describe('the room route', () => {
  it.each(['0', '007', '-3', '12a', '9007199254740992'])(
    'sends /room-entry/%s to the rooms list in place',
    async (param) => {
      const { router, history } = await open(`/room-entry/${param}`);
      await vi.waitFor(() => expect(router.state.location.pathname).toBe('/rooms'));
      expect(history.length).toBe(2);
    },
  );

  it('opens the room console for 2^53 − 1', async () => {
    const { router } = await open('/room-entry/9007199254740991');
    expect(router.state.location.pathname).toBe('/room-entry/9007199254740991');
    expect(await screen.findByRole('heading', { name: '正在读取房间…' })).toBeInTheDocument();
  });
});
