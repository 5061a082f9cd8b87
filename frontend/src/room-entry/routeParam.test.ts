import { describe, expect, it } from 'vitest';
import { parseRoomId } from './routeParam';

describe('room route parameter', () => {
  it.each(['0', '007', '-3', '12a', '9007199254740992', '', '+5', '1.0', ' 7', '1e3'])('rejects %j', (param) => {
    expect(parseRoomId(param)).toBeNull();
  });

  it.each([
    ['1', 1],
    ['7', 7],
    ['9007199254740991', 9007199254740991],
  ])('accepts %s as %d', (param, value) => {
    expect(parseRoomId(param)).toBe(value);
  });
});
