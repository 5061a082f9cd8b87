import { describe, expect, it } from 'vitest';
import { isBound, tabletFormOf, toTabletPayload, type Tablet } from './tabletForm';

describe('tablet form', () => {
  it.each([
    [
      { remark: '   ', roomId: '' },
      { remark: '', roomId: null },
    ],
    [
      { remark: ' 前台 ', roomId: '12' },
      { remark: '前台', roomId: 12 },
    ],
  ])('sends %o as %o', (form, payload) => {
    expect(toTabletPayload(form)).toEqual(payload);
  });

  const tablet = (roomId: number | null | undefined): Tablet => ({ id: 1, remark: 'r', roomId, isActive: true });

  it.each([
    [5, true, '5'],
    [null, false, ''],
    [undefined, false, ''],
    [0, false, ''],
  ])('a tablet in room %s is bound: %s, and edits with room id %j', (roomId, bound, text) => {
    expect(isBound(tablet(roomId))).toBe(bound);
    expect(tabletFormOf(tablet(roomId))).toEqual({ remark: 'r', roomId: text });
  });
});
