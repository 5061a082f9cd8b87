import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { downloadUrlOf, useReleaseList } from './releaseList';

/** A release fetch whose answers the test settles one by one, in any order. */
function controlledFetch() {
  const pending: Array<{ resolve: (answer: unknown) => void; reject: (failure: unknown) => void }> = [];
  const fetchReleases = () => new Promise((resolve, reject) => pending.push({ resolve, reject }));
  const settle = async (index: number, how: 'resolve' | 'reject', value: unknown) => {
    await act(async () => pending[index][how](value));
  };
  return { fetchReleases, settle };
}

const release = (id: number, versionName: string) => ({
  id,
  versionName,
  fileSize: 1,
  changeLog: '',
  createdAt: '2026-03-05',
  isActive: true,
});

describe('releases list loads', () => {
  it.each([
    ['the older answer comes first', [0, 1]],
    ['the older answer comes last', [1, 0]],
  ])('keeps the answer of the latest load when %s', async (_, order) => {
    const fetch = controlledFetch();
    const { result } = renderHook(() => useReleaseList(fetch.fetchReleases));
    act(() => void result.current.load());
    act(() => void result.current.load());
    const answers = [[release(1, '旧列表')], [release(2, '新列表')]];

    await fetch.settle(order[0], 'resolve', answers[order[0]]);
    if (order[0] === 0) expect(result.current).toMatchObject({ loading: true, releases: [] });
    await fetch.settle(order[1], 'resolve', answers[order[1]]);
    expect(result.current).toMatchObject({ loading: false, releases: answers[1], message: '' });
  });

  it('drops the failure of a superseded load and shows the latest failure over the previous list', async () => {
    const fetch = controlledFetch();
    const { result } = renderHook(() => useReleaseList(fetch.fetchReleases));
    act(() => void result.current.load());
    await fetch.settle(0, 'resolve', [release(1, '2.3.0')]);
    act(() => void result.current.load());
    act(() => void result.current.load());
    await fetch.settle(1, 'reject', new Error('旧的失败'));
    expect(result.current).toMatchObject({ loading: true, message: '' });
    await fetch.settle(2, 'reject', 'not an error object');
    expect(result.current).toMatchObject({
      loading: false,
      message: '加载应用版本失败',
      releases: [release(1, '2.3.0')],
    });
  });
});

describe('download-address answer', () => {
  it.each([
    [{ downloadUrl: 'https://dl.example.test/a.apk' }, 'https://dl.example.test/a.apk'],
    [null, null],
    [undefined, null],
    [{}, null],
    [{ downloadUrl: '' }, null],
    [{ downloadUrl: '  ' }, null],
    [{ downloadUrl: 42 }, null],
    ['https://dl.example.test/a.apk', null],
  ])('%j gives %j', (answer, url) => {
    expect(downloadUrlOf(answer)).toBe(url);
  });
});
