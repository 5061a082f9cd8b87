import { ScrollText } from 'lucide-react';
import { deleteScript } from '../api';
import { AdminPageHeader } from '../shared/AdminPageHeader';
import { confirmAction } from '../shared/confirmAction';
import { PaginationControls } from '../shared/PaginationControls';
import { AdminTable, ErrorBanner } from '../shared/tableParts';
import { ScriptFormDrawer } from './ScriptFormDrawer';
import { ScriptRow } from './ScriptRow';
import { ScriptSearchBar } from './ScriptSearchBar';
import { scriptFormChanged, type Script } from './scriptForm';
import { useScriptEditing } from './useScriptEditing';
import { useScriptList } from './useScriptList';

const columns = ['剧本号', '剧本名称', '剧本介绍', '备注', '更新时间'];

export function ScriptsPage() {
  const { list, keyword, applySearch } = useScriptList();
  const busy = list.loading || list.submitting;
  const editing = useScriptEditing(list);

  const remove = async (script: Script) => {
    if (!(await confirmAction({ message: `确认删除剧本「${script.name}」吗？相关房间会自动解绑。` }))) return;
    void list.submit(async () => {
      await deleteScript(script.scriptId);
      await list.loadPageAfterDelete();
    });
  };

  return (
    <div className="admin-page">
      <AdminPageHeader
        title="剧本管理"
        subtitle="维护剧本名称、介绍和内部备注。"
        refreshDisabled={busy}
        onRefresh={() => void list.refresh()}
        createLabel="新建剧本"
        createDisabled={editing.drawer !== null}
        onCreate={editing.openCreate}
      />
      <ErrorBanner message={list.error} covered={editing.drawer !== null} />
      <ScriptSearchBar keyword={keyword} busy={busy} onSearch={applySearch} />
      <AdminTable columns={columns} list={list} emptyText="暂无剧本" emptyIcon={ScrollText}>
        {list.items.map((script) => (
          <ScriptRow
            key={script.scriptId}
            script={script}
            submitting={list.submitting}
            onEdit={editing.openEdit}
            onRemove={(script) => void remove(script)}
          />
        ))}
      </AdminTable>
      <PaginationControls list={list} disabled={busy} itemLabel="个剧本" />
      {editing.drawer ? (
        <ScriptFormDrawer
          key={editing.drawer.scriptId ?? 'new'}
          {...(editing.drawer.scriptId === null ? createTexts : editTexts)}
          form={editing.drawer.form}
          onChange={editing.setForm}
          onCancel={editing.close}
          onSave={editing.save}
          changed={scriptFormChanged(editing.drawer.form, editing.drawer.openedWith)}
          submitting={list.submitting}
          message={list.error}
        />
      ) : null}
    </div>
  );
}

const createTexts = { title: '新建剧本', description: '填写剧本名称、介绍和备注。' };
const editTexts = { title: '编辑剧本', description: '更新剧本名称、介绍和备注。' };
