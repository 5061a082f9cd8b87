import type { Script } from '../records';
export type { Script };

export interface ScriptForm {
  name: string;
  intro: string;
  remark: string;
}

export interface ScriptPayload {
  name: string;
  intro: string;
  remark: string | null;
}

export const emptyScriptForm: ScriptForm = { name: '', intro: '', remark: '' };

// String.prototype.trim removes Unicode white space, line breaks and the ideographic space included.
export function toScriptPayload(form: ScriptForm): ScriptPayload {
  const remark = form.remark.trim();
  return { name: form.name.trim(), intro: form.intro.trim(), remark: remark === '' ? null : remark };
}

/** The message that stops a save, or the empty text when the form may be sent. */
export function scriptFormProblem(form: ScriptForm): string {
  if (form.name.trim() === '') return '剧本名称不能为空';
  if (form.intro.trim() === '') return '剧本介绍不能为空';
  return '';
}

export function scriptFormOf(script: Script): ScriptForm {
  return { name: script.name, intro: script.intro, remark: script.remark ?? '' };
}

/** Whether the drawer's form differs from what it was opened with, as typed. */
export function scriptFormChanged(form: ScriptForm, opened: ScriptForm): boolean {
  return form.name !== opened.name || form.intro !== opened.intro || form.remark !== opened.remark;
}
