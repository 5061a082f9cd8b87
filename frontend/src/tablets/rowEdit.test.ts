import { describe, expect, it } from 'vitest';
import { closeRowEdit, noRowEdit, openRowEdit, rowEditAfterSave, type RowEdit } from './rowEdit';

const tablet = (id: number, remark: string, roomId: number | null = null) => ({ id, remark, roomId, isActive: true });
const typing = (edit: RowEdit, remark: string): RowEdit => ({ ...edit, form: { ...edit.form, remark } });

describe('row edit of the tablets table', () => {
  it('opens with the row as a form', () => {
    expect(openRowEdit(noRowEdit, tablet(7, '前台', 12))).toMatchObject({
      id: 7,
      form: { remark: '前台', roomId: '12' },
      pickedRoomName: '',
    });
  });

  const savedA = typing(openRowEdit(noRowEdit, tablet(1, 'A')), 'A 改');
  it.each<[string, RowEdit, number | null]>([
    ['the saved edit, still on show (typing after the press included)', typing(savedA, 'A 再改'), null],
    ['another row opened while the save ran', typing(openRowEdit(savedA, tablet(2, 'B')), 'B 改'), 2],
    ['the same row opened again while the save ran', openRowEdit(savedA, tablet(1, 'A')), 1],
    ['no edit left open', closeRowEdit(savedA), null],
  ])('a save of row 1 answering over %s', (_, current, idAfter) => {
    const after = rowEditAfterSave(current, savedA);
    expect(after.id).toBe(idAfter);
    if (idAfter !== null) expect(after).toBe(current);
    else expect(after.form).toEqual({ remark: '', roomId: '' });
  });
});
