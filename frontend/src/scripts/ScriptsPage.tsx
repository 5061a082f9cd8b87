import { Plus, ScrollText } from 'lucide-react';
import { deleteScript } from '../api';
import { AdminPageHeader, RefreshButton } from '../shared/AdminPageHeader';
import { PaginationControls } from '../shared/PaginationControls';
import { primaryButtonClass } from '../shared/styles';
import { AdminTable, ErrorBanner } from '../shared/tableParts';
import { ScriptFormDrawer } from './ScriptFormDrawer';
import { ScriptRow } from './ScriptRow';
import { ScriptSearchBar } from './ScriptSearchBar';
import { emptyScriptForm, scriptFormChanged, type Script } from './scriptForm';
import { useScriptEditing } from './useScriptEditing';
import { useScriptList } from './useScriptList';

const columns = ['剧本号', '剧本名称', '剧本介绍', '备注', '更新时间'];

export function ScriptsPage() {
  const { list, keyword, applySearch } = useScriptList();
  const busy = list.loading || list.submitting;
  const editing = useScriptEditing(list);
  const { create, edit, openCreate, openEdit } = editing;

  const remove = (script: Script) => {
    if (!window.confirm(`确认删除剧本「${script.name}」吗？相关房间会自动解绑。`)) return;
    void list.submit(async () => {
      await deleteScript(script.scriptId);
      await list.loadPageAfterDelete();
    });
  };

  return (
    <div className="admin-page">
      <AdminPageHeader title="剧本管理" subtitle="维护剧本名称、介绍和内部备注。">
        <RefreshButton disabled={busy} onClick={() => void list.refresh()} />
        <button type="button" className={primaryButtonClass} disabled={create.open || edit.open} onClick={openCreate}>
          <Plus size={20} />
          新建剧本
        </button>
      </AdminPageHeader>
      <ErrorBanner message={list.error} covered={create.open || edit.open} />
      <ScriptSearchBar keyword={keyword} busy={busy} onSearch={applySearch} />
      <AdminTable
        columns={columns}
        loading={list.loading}
        isEmpty={list.items.length === 0}
        emptyText="暂无剧本"
        emptyIcon={<ScrollText size={48} className="mx-auto mb-3 opacity-20" />}
      >
        {list.items.map((script) => (
          <ScriptRow
            key={script.scriptId}
            script={script}
            submitting={list.submitting}
            onEdit={openEdit}
            onRemove={remove}
          />
        ))}
      </AdminTable>
      <PaginationControls
        disabled={busy}
        itemLabel="个剧本"
        onPageChange={list.setPage}
        page={list.page}
        pageCount={list.pageCount}
        total={list.total}
      />
      <ScriptDrawers editing={editing} submitting={list.submitting} message={list.error} />
    </div>
  );
}

interface ScriptDrawersProps {
  editing: ReturnType<typeof useScriptEditing>;
  submitting: boolean;
  message: string;
}

/** The drawer of the new script or of the edited one, over the page while it is open. */
function ScriptDrawers({ editing: { create, edit, editOpenedWith }, submitting, message }: ScriptDrawersProps) {
  return (
    <>
      {create.open ? (
        <ScriptFormDrawer
          title="新建剧本"
          description="填写剧本名称、介绍和备注。"
          form={create.form}
          onChange={create.setForm}
          onCancel={create.close}
          onSave={create.save}
          changed={scriptFormChanged(create.form, emptyScriptForm)}
          submitting={submitting}
          message={message}
        />
      ) : null}
      {edit.open ? (
        <ScriptFormDrawer
          title="编辑剧本"
          description="更新剧本名称、介绍和备注。"
          form={edit.form}
          onChange={edit.setForm}
          onCancel={edit.close}
          onSave={edit.save}
          changed={scriptFormChanged(edit.form, editOpenedWith)}
          submitting={submitting}
          message={message}
        />
      ) : null}
    </>
  );
}
