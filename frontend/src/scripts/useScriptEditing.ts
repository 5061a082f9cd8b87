// The scripts page's two drawers (a new script, an edited one) and the saves they send; a save
// with a missing field shows the problem instead of sending.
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
  type ScriptPayload,
} from './scriptForm';

export function useScriptEditing(list: PagedList<Script>) {
  const [creating, setCreating] = useState(false);
  const [createForm, setCreateForm] = useState<ScriptForm>(emptyScriptForm);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [editForm, setEditForm] = useState<ScriptForm>(emptyScriptForm);
  const [editOpenedWith, setEditOpenedWith] = useState<ScriptForm>(emptyScriptForm);

  const endEdit = () => {
    setEditingId(null);
    setEditForm(emptyScriptForm);
  };
  const closeCreate = () => {
    setCreating(false);
    setCreateForm(emptyScriptForm);
  };
  const openCreate = () => {
    endEdit();
    setCreateForm(emptyScriptForm);
    setCreating(true);
  };
  const openEdit = (script: Script) => {
    closeCreate();
    setEditingId(script.scriptId);
    setEditForm(scriptFormOf(script));
    setEditOpenedWith(scriptFormOf(script));
  };

  const save = (form: ScriptForm, send: (payload: ScriptPayload) => Promise<unknown>) => {
    const problem = scriptFormProblem(form);
    if (problem) {
      list.setError(problem);
      return;
    }
    void list.submit(() => send(toScriptPayload(form)));
  };
  const saveCreate = () =>
    save(createForm, async (payload) => {
      await createScript(payload);
      closeCreate();
      await list.loadFirstPageAfterMutation();
    });
  const saveEdit = () => {
    const id = editingId;
    if (id === null) return;
    save(editForm, async (payload) => {
      await updateScript(id, payload);
      endEdit();
      await list.refresh();
    });
  };

  const create = { open: creating, form: createForm, setForm: setCreateForm, close: closeCreate, save: saveCreate };
  const edit = { open: editingId !== null, form: editForm, setForm: setEditForm, close: endEdit, save: saveEdit };
  return { create, edit, editOpenedWith, openCreate, openEdit };
}
