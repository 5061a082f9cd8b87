import { describe, expect, it } from 'vitest';
import { scriptFormOf, scriptFormProblem, toScriptPayload } from './scriptForm';

describe('script form', () => {
  it.each([
    [
      { name: ' 雾港 ', intro: '\n介绍\n', remark: '备注 ' },
      { name: '雾港', intro: '介绍', remark: '备注' },
    ],
    [
      { name: '\u3000名\u3000', intro: '\t介绍', remark: ' \n\u3000' },
      { name: '名', intro: '介绍', remark: null },
    ],
    [
      { name: 'a b', intro: 'c  d', remark: '' },
      { name: 'a b', intro: 'c  d', remark: null },
    ],
  ])('sends %o as %o', (form, payload) => {
    expect(toScriptPayload(form)).toEqual(payload);
  });

  it.each([
    [{ name: '', intro: '', remark: '' }, '剧本名称不能为空'],
    [{ name: ' \n\u3000', intro: '介绍', remark: '' }, '剧本名称不能为空'],
    [{ name: '名', intro: '  ', remark: '' }, '剧本介绍不能为空'],
    [{ name: '名', intro: '介绍', remark: '' }, ''],
  ])('checks %o', (form, problem) => {
    expect(scriptFormProblem(form)).toBe(problem);
  });

  it('opens a script with a null remark as an empty field', () => {
    expect(scriptFormOf({ scriptId: 2, name: 'n', intro: 'i', remark: null, updatedAt: '' })).toEqual({
      name: 'n',
      intro: 'i',
      remark: '',
    });
  });
});
