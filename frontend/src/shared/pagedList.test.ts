import { describe, expect, it } from 'vitest';
import { errorMessageOf, pageAfterDelete, pageCountOf } from './pagedList';

describe('page arithmetic', () => {
  it.each([
    [0, 20, 1],
    [1, 20, 1],
    [20, 20, 1],
    [21, 20, 2],
    [45, 20, 3],
    [250, 100, 3],
  ])('pageCountOf(%i, %i) = %i', (total, pageSize, pages) => {
    expect(pageCountOf(total, pageSize)).toBe(pages);
  });

  it.each([
    // total before the deletion, page size, page on show, page to show
    [21, 20, 2, 1],
    [41, 20, 3, 2],
    [45, 20, 2, 2],
    [40, 20, 2, 2],
    [1, 20, 1, 1],
    [0, 20, 1, 1],
    [45, 20, 1, 1],
  ])('pageAfterDelete(%i, %i, %i) = %i', (total, pageSize, page, next) => {
    expect(pageAfterDelete(total, pageSize, page)).toBe(next);
  });

  it.each([
    [new Error('房间不存在'), '房间不存在'],
    [new TypeError('Failed to fetch'), '无法连接服务，请检查网络后重试'],
    [new TypeError('Load failed'), '无法连接服务，请检查网络后重试'],
    [new TypeError('x is not a function'), 'x is not a function'],
    [new Error(''), 'fallback'],
    ['plain text', 'fallback'],
    [{ message: 'not an error object' }, 'fallback'],
    [undefined, 'fallback'],
  ])('errorMessageOf(%o) = %j', (failure, text) => {
    expect(errorMessageOf(failure, 'fallback')).toBe(text);
  });
});
