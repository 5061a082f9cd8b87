import { Tablet as TabletIcon } from 'lucide-react';
import { listTablets } from '../api';
import { AdminPageHeader } from '../shared/AdminPageHeader';
import { PaginationControls } from '../shared/PaginationControls';
import { AdminTable, ErrorBanner } from '../shared/tableParts';
import { usePagedList, type PageRequest } from '../shared/usePagedList';
import { TabletCreateForm } from './TabletCreateForm';
import { TabletRow } from './TabletRows';
import type { Tablet } from './tabletForm';
import { tabletChanges, useTabletEditing } from './useTabletEditing';

const loadTablets = ({ page, pageSize }: PageRequest) => listTablets({ page, pageSize });
const columns = ['平板号', '备注', '房间号', '房间名称', '状态'];

export function TabletsPage() {
  const list = usePagedList<Tablet>({ loadPage: loadTablets, loadErrorMessage: '加载平板数据失败' });
  const editing = useTabletEditing(list);
  const changes = tabletChanges(list);
  const { submitting } = list;

  return (
    <div className="admin-page">
      <AdminPageHeader
        title="平板管理"
        subtitle="维护备注、启停状态，并将平板绑定到具体房间。"
        refreshDisabled={list.loading || submitting}
        onRefresh={() => void list.refresh()}
        createLabel="新建平板"
        createDisabled={editing.creating}
        onCreate={editing.openCreate}
      />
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
      <AdminTable columns={columns} list={list} emptyText="暂无平板" emptyIcon={TabletIcon}>
        {list.items.map((tablet) => (
          <TabletRow key={tablet.id} tablet={tablet} editing={editing} changes={changes} submitting={submitting} />
        ))}
      </AdminTable>
      <PaginationControls list={list} disabled={list.loading || submitting} itemLabel="台平板" />
    </div>
  );
}
