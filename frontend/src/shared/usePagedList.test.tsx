import { act, renderHook, waitFor } from '@testing-library/react';
import { useCallback } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { PagedResult } from './pagedList';
import { usePagedList, type PagedList as List, type PageRequest } from './usePagedList';

type PagedList = List<string>;

/** A loader whose answers the test releases one by one, in any order. */
function controlledLoader() {
  const pending = new Map<number, { resolve: (r: PagedResult<string>) => void; reject: (e: unknown) => void }>();
  const loadPage = vi.fn(
    ({ page }: PageRequest) =>
      new Promise<PagedResult<string>>((resolve, reject) => pending.set(page, { resolve, reject })),
  );
  const answer = async (page: number, total = 45) => {
    await act(async () => pending.get(page)!.resolve({ items: [`row of page ${page}`], page, total }));
  };
  const fail = async (page: number, failure: unknown) => {
    await act(async () => pending.get(page)!.reject(failure));
  };
  return { loadPage, answer, fail };
}

function renderList(loader: ReturnType<typeof controlledLoader>) {
  return renderHook(() => usePagedList({ loadPage: loader.loadPage, loadErrorMessage: '读取失败' }));
}

describe('usePagedList', () => {
  it('loads page 1 on show with the default page size', async () => {
    const loader = controlledLoader();
    const { result } = renderList(loader);
    expect(result.current.loading).toBe(true);
    expect(loader.loadPage).toHaveBeenCalledWith({ page: 1, pageSize: 20 });
    await loader.answer(1);
    expect(result.current).toMatchObject({ items: ['row of page 1'], total: 45, pageCount: 3, loading: false });
  });

  it.each([
    ['page 2 answers first', [2, 3]],
    ['page 3 answers first', [3, 2]],
  ])('shows only page 3 after asking for 2 then 3 (%s)', async (_, order) => {
    const loader = controlledLoader();
    const { result } = renderList(loader);
    await loader.answer(1);
    act(() => result.current.setPage(2));
    act(() => result.current.setPage(3));
    await loader.answer(order[0]);
    if (order[0] === 2) expect(result.current).toMatchObject({ loading: true, items: ['row of page 1'] });
    await loader.answer(order[1]);
    expect(result.current).toMatchObject({ page: 3, items: ['row of page 3'], loading: false });
  });

  it('never shows a page number over the rows of another page without marking them as loading', async () => {
    const loader = controlledLoader();
    const renders: { page: number; items: string[]; loading: boolean }[] = [];
    const { result } = renderHook(() => {
      const list = usePagedList({ loadPage: loader.loadPage, loadErrorMessage: '读取失败' });
      renders.push({ page: list.page, items: list.items, loading: list.loading });
      return list;
    });
    await loader.answer(1);
    act(() => result.current.setPage(2));
    await loader.answer(2);
    act(() => result.current.setPage(1));
    await loader.fail(1, new Error('第一页失败'));
    // The failed page keeps page 2's rows under its message; loading has ended all the same.
    expect(result.current).toMatchObject({ page: 1, items: ['row of page 2'], loading: false, error: '第一页失败' });
    const settled = renders.filter((render) => !render.loading && render.items.length > 0).slice(0, -1);
    expect(settled.map((render) => [render.page, render.items[0]])).toEqual(
      settled.map((render) => [render.page, `row of page ${render.page}`]),
    );
    expect(settled.length).toBeGreaterThan(0);
  });

  it('drops a superseded failure and keeps old rows under the message of the latest', async () => {
    const loader = controlledLoader();
    const { result } = renderList(loader);
    await loader.answer(1);
    act(() => result.current.setPage(2));
    act(() => result.current.setPage(3));
    await loader.fail(2, new Error('第二页失败'));
    expect(result.current.error).toBe('');
    await loader.fail(3, 'not an error object');
    expect(result.current).toMatchObject({ error: '读取失败', items: ['row of page 1'], total: 45, page: 3 });
  });

  it('reloads the same page directly after a create on page 1, and moves to page 1 from elsewhere', async () => {
    const loader = controlledLoader();
    const { result } = renderList(loader);
    await loader.answer(1);
    act(() => void result.current.loadFirstPageAfterMutation());
    expect(loader.loadPage).toHaveBeenCalledTimes(2);
    await loader.answer(1);

    act(() => result.current.setPage(2));
    await loader.answer(2);
    act(() => void result.current.loadFirstPageAfterMutation());
    await waitFor(() => expect(result.current.page).toBe(1));
    expect(loader.loadPage).toHaveBeenLastCalledWith({ page: 1, pageSize: 20 });
    expect(loader.loadPage).toHaveBeenCalledTimes(4);
  });

  it('goes back a page when the only row of the last page is deleted', async () => {
    const loader = controlledLoader();
    const { result } = renderList(loader);
    await loader.answer(1, 21);
    act(() => result.current.setPage(2));
    await loader.answer(2, 21);
    act(() => void result.current.loadPageAfterDelete());
    await waitFor(() => expect(result.current.page).toBe(1));
  });

  it('reports a failed action in the message line and never passes it on', async () => {
    const loader = controlledLoader();
    const { result } = renderList(loader);
    await loader.answer(1);
    let release: () => void = () => {};
    let running: Promise<void> = Promise.resolve();
    act(() => {
      running = result.current.submit(
        () =>
          new Promise<void>((_, reject) => {
            release = () => reject(new Error(''));
          }),
      );
    });
    expect(result.current.submitting).toBe(true);
    await act(async () => {
      release();
      await expect(running).resolves.toBeUndefined();
    });
    expect(result.current).toMatchObject({ submitting: false, error: '操作失败' });
  });

  describe('follow-up loads of an action read the list as it is when they run', () => {
    /** A list filtered by a keyword prop, as a search page builds it, and an action held open. */
    function renderFiltered() {
      const calls: string[] = [];
      const pending: Array<(r: PagedResult<string>) => void> = [];
      const { result, rerender } = renderHook(
        ({ keyword }: { keyword: string }) => {
          const loadPage = useCallback(
            ({ page }: PageRequest) => {
              calls.push(`${keyword}@${page}`);
              return new Promise<PagedResult<string>>((resolve) => pending.push(resolve));
            },
            [keyword],
          );
          return usePagedList({ loadPage, loadErrorMessage: '读取失败' });
        },
        { initialProps: { keyword: '' } },
      );
      const answerAll = async (total = 45) => {
        await act(async () => {
          for (const resolve of pending.splice(0)) resolve({ items: [calls[calls.length - 1]], page: 1, total });
        });
      };
      let releaseAction: () => void = () => {};
      const action = new Promise<void>((resolve) => (releaseAction = resolve));
      /** Starts an action held open; its follow-up uses the list of the render in which it started. */
      const startAction = (followUp: (list: PagedList) => Promise<void>) => {
        const atClick = result.current;
        act(() => {
          void atClick.submit(async () => {
            await action;
            await followUp(atClick);
          });
        });
      };
      return { result, rerender, calls, answerAll, startAction, release: () => releaseAction() };
    }

    it.each([
      ['refresh', (list: PagedList) => list.refresh()],
      ['loadFirstPageAfterMutation', (list: PagedList) => list.loadFirstPageAfterMutation()],
      ['loadPageAfterDelete', (list: PagedList) => list.loadPageAfterDelete()],
    ])('%s after a keyword was applied during the action', async (_, followUp) => {
      const view = renderFiltered();
      await view.answerAll();
      view.startAction(followUp);
      view.rerender({ keyword: 'abc' });
      await view.answerAll();
      expect(view.calls).toEqual(['@1', 'abc@1']);

      await act(async () => view.release());
      await view.answerAll();
      expect(view.calls).toEqual(['@1', 'abc@1', 'abc@1']);
      expect(view.result.current).toMatchObject({ items: ['abc@1'], submitting: false, loading: false });
    });

    it('refresh after the page changed during the action reloads the page on show', async () => {
      const view = renderFiltered();
      await view.answerAll();
      view.startAction((list) => list.refresh());
      act(() => view.result.current.setPage(3));
      await view.answerAll();
      await act(async () => view.release());
      expect(view.calls).toEqual(['@1', '@3', '@3']);
    });
  });
});
