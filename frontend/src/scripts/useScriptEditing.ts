// The scripts page's drawer (a new script or an edited one) and the save it sends; a save with
// a missing field shows the problem instead of sending.
import { useState } from 'react';
import { createScript, updateScript } from '../api';
import type { PagedList } from '../shared/usePagedList';
import {
  emptyScriptForm,
  scriptFormOf,
  scriptFormProblem,
  toScriptPayload,
  type Script,
  type ScriptForm,
} from './scriptForm';

export interface ScriptDrawer {
  /** The edited script's id; null for a new script. */
  scriptId: number | null;
  form: ScriptForm;
  /** What the form held when the drawer opened, to tell whether its input has changed. */
  openedWith: ScriptForm;
}

export function useScriptEditing(list: PagedList<Script>) {
  const [drawer, setDrawer] = useState<ScriptDrawer | null>(null);

  const openCreate = () => setDrawer({ scriptId: null, form: emptyScriptForm, openedWith: emptyScriptForm });
  const openEdit = (script: Script) =>
    setDrawer({ scriptId: script.scriptId, form: scriptFormOf(script), openedWith: scriptFormOf(script) });
  const close = () => setDrawer(null);
  const setForm = (form: ScriptForm) => setDrawer((current) => current && { ...current, form });

  const save = () => {
    if (drawer === null) return;
    const { scriptId, form } = drawer;
    const problem = scriptFormProblem(form);
    if (problem) {
      list.setError(problem);
      return;
    }
    const payload = toScriptPayload(form);
    void list.submit(async () => {
      if (scriptId === null) {
        await createScript(payload);
        close();
        await list.loadFirstPageAfterMutation();
      } else {
        await updateScript(scriptId, payload);
        close();
        await list.refresh();
      }
    });
  };

  return { drawer, openCreate, openEdit, close, setForm, save };
}
