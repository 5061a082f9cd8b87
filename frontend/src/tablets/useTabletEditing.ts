// The tablets page's two forms (the new tablet's and the row edited in place) and the changes
// it sends; each change reloads the list once it has been accepted.
import { useState } from 'react';
import { createTablet, deleteTablet, updateTablet } from '../api';
import { confirmAction } from '../shared/confirmAction';
import type { PagedList } from '../shared/usePagedList';
import { closeRowEdit, noRowEdit, openRowEdit, rowEditAfterSave, type RowEdit } from './rowEdit';
import { emptyTabletForm, toTabletPayload, type Tablet, type TabletForm } from './tabletForm';

export type TabletChange = Partial<Record<'roomId' | 'isActive', unknown>>;

export function useTabletEditing(list: PagedList<Tablet>) {
  const [creating, setCreating] = useState(false);
  const [createForm, setCreateForm] = useState<TabletForm>(emptyTabletForm);
  const [edit, setEdit] = useState<RowEdit>(noRowEdit);

  const endEdit = () => setEdit(closeRowEdit);
  const closeCreate = () => {
    setCreating(false);
    setCreateForm(emptyTabletForm);
  };
  const openCreate = () => {
    endEdit();
    setCreateForm(emptyTabletForm);
    setCreating(true);
  };
  const openEdit = (tablet: Tablet) => {
    closeCreate();
    setEdit((current) => openRowEdit(current, tablet));
  };

  const create = () =>
    void list.submit(async () => {
      await createTablet(toTabletPayload(createForm));
      closeCreate();
      await list.loadFirstPageAfterMutation();
    });
  const saveEdit = (tablet: Tablet) => {
    const saved = edit;
    void list.submit(async () => {
      await updateTablet(tablet.id, toTabletPayload(saved.form));
      setEdit((current) => rowEditAfterSave(current, saved));
      await list.refresh();
    });
  };
  return {
    creating,
    createForm,
    setCreateForm,
    edit,
    setEdit,
    openCreate,
    closeCreate,
    openEdit,
    endEdit,
    create,
    saveEdit,
  };
}

/** The changes a tablet's row sends as they are: its room unbound, its state switched, its removal. */
export function tabletChanges(list: PagedList<Tablet>) {
  const update = (tablet: Tablet, body: TabletChange) =>
    void list.submit(async () => {
      await updateTablet(tablet.id, body);
      await list.refresh();
    });
  const remove = async (tablet: Tablet) => {
    if (!(await confirmAction({ message: '确认删除该平板吗？' }))) return;
    void list.submit(async () => {
      await deleteTablet(tablet.id);
      await list.loadPageAfterDelete();
    });
  };

  return { update, remove };
}
