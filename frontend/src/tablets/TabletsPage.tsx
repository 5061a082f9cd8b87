import { Plus, Tablet as TabletIcon } from 'lucide-react';
import { listTablets } from '../api';
import { AdminPageHeader, RefreshButton } from '../shared/AdminPageHeader';
import type { PagedResult } from '../shared/pagedList';
import { PaginationControls } from '../shared/PaginationControls';
import { primaryButtonClass } from '../shared/styles';
import { AdminTable, ErrorBanner } from '../shared/tableParts';
import { usePagedList, type PageRequest } from '../shared/usePagedList';
import { TabletCreateForm } from './TabletCreateForm';
import { TabletRow } from './TabletRows';
import type { Tablet } from './tabletForm';
import { tabletChanges, useTabletEditing } from './useTabletEditing';

const loadTablets = ({ page, pageSize }: PageRequest) => listTablets<PagedResult<Tablet>>({ page, pageSize });
const columns = ['平板号', '备注', '房间号', '房间名称', '状态'];

export function TabletsPage() {
  const list = usePagedList<Tablet>({ loadPage: loadTablets, loadErrorMessage: '加载平板数据失败' });
  const editing = useTabletEditing(list);
  const changes = tabletChanges(list);
  const { submitting } = list;

  return (
    <div className="admin-page">
      <AdminPageHeader title="平板管理" subtitle="维护备注、启停状态，并将平板绑定到具体房间。">
        <RefreshButton disabled={list.loading || submitting} onClick={() => void list.refresh()} />
        <button type="button" className={primaryButtonClass} disabled={editing.creating} onClick={editing.openCreate}>
          <Plus size={20} />
          新建平板
        </button>
      </AdminPageHeader>
      <ErrorBanner message={list.error} />
      {editing.creating ? (
        <TabletCreateForm
          form={editing.createForm}
          setForm={editing.setCreateForm}
          submitting={submitting}
          onSave={editing.create}
          onCancel={editing.closeCreate}
        />
      ) : null}
      <AdminTable
        columns={columns}
        loading={list.loading}
        isEmpty={list.items.length === 0}
        emptyText="暂无平板"
        emptyIcon={<TabletIcon size={48} className="mx-auto mb-3 opacity-20" />}
      >
        {list.items.map((tablet) => (
          <TabletRow key={tablet.id} tablet={tablet} editing={editing} changes={changes} submitting={submitting} />
        ))}
      </AdminTable>
      <PaginationControls
        disabled={list.loading || submitting}
        itemLabel="台平板"
        onPageChange={list.setPage}
        page={list.page}
        pageCount={list.pageCount}
        total={list.total}
      />
    </div>
  );
}
