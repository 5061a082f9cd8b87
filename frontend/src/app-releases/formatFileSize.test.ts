import { describe, expect, it } from 'vitest';
import { formatFileSize } from './formatFileSize';

describe('formatFileSize', () => {
  it.each([
    [0, '-'],
    [-5, '-'],
    [Number.NaN, '-'],
    [Infinity, '-'],
    [1, '1 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [52_428_800, '50.0 MB'],
    [1024 ** 3 * 2.25, '2.3 GB'],
    [1024 ** 4 * 3, '3072.0 GB'],
  ])('%d bytes read %j', (size, text) => {
    expect(formatFileSize(size)).toBe(text);
  });
});
