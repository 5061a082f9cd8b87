// The page's state over a long session's entry, fed through the worker's side: the head first,
// the whole answer once the head is on screen.
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { feedsThroughWorker, longAnswer, withLine } from '../testing/fakeFeedWorker';
import type { RoomServices } from '../services';
import type { RuntimeSnapshot } from '../types';
import { HEAD_MESSAGES, pendingMessages } from './feedHead';
import { useSessionFeeds } from './useSessionFeeds';

function entered() {
  const world = feedsThroughWorker();
  const services = {
    openFeeds: () => world.connection.open(),
    setInterval: (callback: () => void, ms: number) => setInterval(callback, ms),
    clearInterval: (handle: unknown) => clearInterval(handle as ReturnType<typeof setInterval>),
  } as unknown as RoomServices;
  const report = { failed: () => {}, recovered: () => {} };
  // Every snapshot the page held, in order.
  const history: RuntimeSnapshot[] = [];
  const hook = renderHook(() => {
    const feeds = useSessionFeeds(services, 41, report);
    if (feeds.snapshot && feeds.snapshot !== history.at(-1)) history.push(feeds.snapshot);
    return feeds;
  });
  return { world, history, held: () => hook.result.current.snapshot };
}

const pendingOf = (snapshot: RuntimeSnapshot | null) => (snapshot ? pendingMessages(snapshot.messages!) : -1);

/** A long session entered, its first answer and the decisions' answered, its whole held at last. */
async function enteredWhole() {
  const entry = entered();
  const whole = longAnswer();
  await act(() => entry.world.answer(structuredClone(whole)));
  // The decisions feed answers too.
  await act(() => entry.world.answer([]));
  await waitFor(() => expect(pendingOf(entry.held())).toBe(0));
  return { ...entry, whole };
}

describe('entering a long session', () => {
  it('holds the head first, then the whole answer once the head is on screen', async () => {
    const { history, held, whole } = await enteredWhole();
    expect(history.map(pendingOf)).toEqual([whole.messages!.length - HEAD_MESSAGES, 0]);
    expect(held()).toEqual(whole);
  });

  it('takes the rest before the next poll, whose answer it holds with every line', async () => {
    const { world, history, held, whole } = await enteredWhole();
    const next = withLine(whole, 4);
    await act(() => world.answer(structuredClone(next)));
    await waitFor(() => expect(held()?.session.revision).toBe(4));
    expect(held()).toEqual(next);
    expect(history.map(pendingOf)).toEqual([whole.messages!.length - HEAD_MESSAGES, 0, 0]);
  });
});
