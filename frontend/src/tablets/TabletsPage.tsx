import {
  Check,
  CirclePause,
  CirclePlay,
  PenLine,
  Plus,
  RefreshCw,
  Save,
  Tablet as TabletIcon,
  Trash2,
  Unlink,
  X,
} from 'lucide-react';
import { useState } from 'react';
import { createTablet, deleteTablet, listTablets, updateTablet } from '../api';
import type { PagedResult } from '../shared/pagedList';
import { PaginationControls } from '../shared/PaginationControls';
import {
  bodyCellClass,
  bodyCellWith,
  bodyRowClass,
  cardClass,
  inputClass,
  primaryButtonClass,
  secondaryButtonClass,
} from '../shared/styles';
import { AdminTable, ErrorBanner, IconActionButton } from '../shared/tableParts';
import { usePagedList, type PageRequest } from '../shared/usePagedList';
import { RoomSelect } from './RoomSelect';
import { closeRowEdit, noRowEdit, openRowEdit, rowEditAfterSave, type RowEdit } from './rowEdit';
import { emptyTabletForm, isBound, roomIdText, toTabletPayload, type Tablet, type TabletForm } from './tabletForm';

const loadTablets = ({ page, pageSize }: PageRequest) => listTablets<PagedResult<Tablet>>({ page, pageSize });
const columns = ['平板号', '备注', '房间号', '房间名称', '状态'];
const unboundClass = 'text-gray-500';

export function TabletsPage() {
  const [creating, setCreating] = useState(false);
  const [createForm, setCreateForm] = useState<TabletForm>(emptyTabletForm);
  const [edit, setEdit] = useState<RowEdit>(noRowEdit);
  const editForm = edit.form;
  const setEditForm = (change: (form: TabletForm) => TabletForm) =>
    setEdit((current) => ({ ...current, form: change(current.form) }));
  const list = usePagedList<Tablet>({ loadPage: loadTablets, loadErrorMessage: '加载平板数据失败' });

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
  const update = (tablet: Tablet, body: Partial<Record<'roomId' | 'isActive', unknown>>) =>
    void list.submit(async () => {
      await updateTablet(tablet.id, body);
      await list.refresh();
    });
  const remove = (tablet: Tablet) => {
    if (!window.confirm('确认删除该平板吗？')) return;
    void list.submit(async () => {
      await deleteTablet(tablet.id);
      await list.loadPageAfterDelete();
    });
  };

  const roomCells = (tablet: Tablet) =>
    isBound(tablet) ? (
      <>
        <td className={`${bodyCellWith('text-blue-300')} font-mono`}>{tablet.roomId}</td>
        <td className={bodyCellWith('text-blue-300')}>{tablet.roomName || `房间#${tablet.roomId}`}</td>
      </>
    ) : (
      <>
        <td className={bodyCellWith(unboundClass)}>未绑定</td>
        <td className={bodyCellWith(unboundClass)}>未绑定</td>
      </>
    );

  const statusCell = (tablet: Tablet) => (
    <td className={bodyCellClass}>
      {tablet.isActive ? (
        <span className="text-emerald-300">已启用</span>
      ) : (
        <span className={unboundClass}>已停用</span>
      )}
    </td>
  );

  const editRow = (tablet: Tablet) => {
    const current = roomIdText(tablet);
    const knownLabel = editForm.roomId === current ? (tablet.roomName ?? '') : '';
    let nameCell = <span className={unboundClass}>不绑定</span>;
    if (editForm.roomId !== '' && editForm.roomId === current && knownLabel) {
      nameCell = <span className="text-blue-300">{knownLabel}</span>;
    } else if (editForm.roomId !== '' && editForm.roomId !== current) {
      nameCell = <span className="text-blue-300">{edit.pickedRoomName || `房间#${editForm.roomId}`}</span>;
    }
    return (
      <tr key={tablet.id} className={bodyRowClass}>
        <td className={`${bodyCellWith('text-gray-500')} font-mono`}>{tablet.id}</td>
        <td className={bodyCellClass}>
          <input
            aria-label="备注"
            className={`${inputClass} max-w-xs py-2`}
            value={editForm.remark}
            onChange={(event) => {
              const remark = event.target.value;
              setEditForm((form) => ({ ...form, remark }));
            }}
          />
        </td>
        <td className={`${bodyCellClass} min-w-56`}>
          <RoomSelect
            value={editForm.roomId}
            selectedLabel={knownLabel}
            onChange={(id, room) =>
              setEdit((current) => ({
                ...current,
                form: { ...current.form, roomId: id },
                pickedRoomName: room?.name ?? '',
              }))
            }
          />
        </td>
        <td className={bodyCellClass}>{nameCell}</td>
        {statusCell(tablet)}
        <td className={`${bodyCellClass} text-right`}>
          <div className="inline-flex gap-1">
            <IconActionButton
              label="保存"
              variant="success"
              disabled={list.submitting}
              onClick={() => saveEdit(tablet)}
            >
              <Check size={17} />
            </IconActionButton>
            <IconActionButton label="取消" variant="neutral" disabled={list.submitting} onClick={endEdit}>
              <X size={17} />
            </IconActionButton>
          </div>
        </td>
      </tr>
    );
  };

  const viewRow = (tablet: Tablet) => (
    <tr key={tablet.id} className={`${bodyRowClass} group`}>
      <td className={`${bodyCellWith('text-gray-500')} font-mono`}>{tablet.id}</td>
      <td className={`${bodyCellWith('text-white')} font-medium`}>{tablet.remark || '-'}</td>
      {roomCells(tablet)}
      {statusCell(tablet)}
      <td className={`${bodyCellClass} text-right`}>
        <div className="inline-flex gap-1 opacity-70 transition-opacity group-hover:opacity-100">
          <IconActionButton label="编辑" variant="info" onClick={() => openEdit(tablet)}>
            <PenLine size={17} />
          </IconActionButton>
          {isBound(tablet) ? (
            <IconActionButton
              label="解绑房间"
              variant="warning"
              disabled={list.submitting}
              onClick={() => update(tablet, { roomId: null })}
            >
              <Unlink size={17} />
            </IconActionButton>
          ) : null}
          {tablet.isActive ? (
            <IconActionButton
              label="停用平板"
              variant="warning"
              disabled={list.submitting}
              onClick={() => update(tablet, { isActive: false })}
            >
              <CirclePause size={17} />
            </IconActionButton>
          ) : (
            <IconActionButton
              label="启用平板"
              variant="success"
              disabled={list.submitting}
              onClick={() => update(tablet, { isActive: true })}
            >
              <CirclePlay size={17} />
            </IconActionButton>
          )}
          <IconActionButton label="删除" variant="danger" disabled={list.submitting} onClick={() => remove(tablet)}>
            <Trash2 size={17} />
          </IconActionButton>
        </div>
      </td>
    </tr>
  );

  return (
    <div className="admin-page">
      <header className="admin-page-header">
        <div>
          <h1 className="admin-page-title">平板管理</h1>
          <p className="admin-page-subtitle">维护备注、启停状态，并将平板绑定到具体房间。</p>
        </div>
        <div className="flex items-center gap-2">
          <button
            type="button"
            className={secondaryButtonClass}
            disabled={list.loading || list.submitting}
            onClick={() => void list.refresh()}
          >
            <RefreshCw size={16} />
            刷新
          </button>
          <button type="button" className={primaryButtonClass} disabled={creating} onClick={openCreate}>
            <Plus size={20} />
            新建平板
          </button>
        </div>
      </header>
      <ErrorBanner message={list.error} />
      {creating ? (
        <section className={`${cardClass} p-4 md:p-6`}>
          <h2 className="mb-4 text-lg font-semibold text-white">新建平板</h2>
          <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
            <input
              aria-label="备注"
              className={inputClass}
              placeholder="备注，可不填"
              value={createForm.remark}
              onChange={(event) => setCreateForm({ ...createForm, remark: event.target.value })}
            />
            <RoomSelect
              value={createForm.roomId}
              onChange={(id) => setCreateForm((form) => ({ ...form, roomId: id }))}
            />
            <div className="flex gap-2">
              <button
                type="button"
                className={`${primaryButtonClass} flex-1`}
                disabled={list.submitting}
                onClick={create}
              >
                <Save size={18} />
                保存
              </button>
              <button type="button" className={secondaryButtonClass} disabled={list.submitting} onClick={closeCreate}>
                <X size={18} />
                取消
              </button>
            </div>
          </div>
        </section>
      ) : null}
      <AdminTable
        columns={columns}
        loading={list.loading}
        isEmpty={list.items.length === 0}
        emptyText="暂无平板"
        emptyIcon={<TabletIcon size={48} className="mx-auto mb-3 opacity-20" />}
      >
        {list.items.map((tablet) => (tablet.id === edit.id ? editRow(tablet) : viewRow(tablet)))}
      </AdminTable>
      <PaginationControls
        disabled={list.loading || list.submitting}
        itemLabel="台平板"
        onPageChange={list.setPage}
        page={list.page}
        pageCount={list.pageCount}
        total={list.total}
      />
    </div>
  );
}
