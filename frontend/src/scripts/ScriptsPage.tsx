import { PenLine, Plus, RefreshCw, ScrollText, Search, Trash2, X } from 'lucide-react';
import { useCallback, useState, type KeyboardEvent } from 'react';
import { createScript, deleteScript, listScripts, updateScript } from '../api';
import { formatBusinessDateTime } from '../shared/businessTime';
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
import { ScriptFormDrawer } from './ScriptFormDrawer';
import {
  emptyScriptForm,
  scriptFormChanged,
  scriptFormOf,
  scriptFormProblem,
  toScriptPayload,
  type Script,
  type ScriptForm,
} from './scriptForm';

const columns = ['剧本号', '剧本名称', '剧本介绍', '备注', '更新时间'];

export function ScriptsPage() {
  const [searchText, setSearchText] = useState('');
  const [keyword, setKeyword] = useState('');
  const [creating, setCreating] = useState(false);
  const [createForm, setCreateForm] = useState<ScriptForm>(emptyScriptForm);
  const [editingId, setEditingId] = useState<number | null>(null);
  const [editForm, setEditForm] = useState<ScriptForm>(emptyScriptForm);
  const [editOpenedWith, setEditOpenedWith] = useState<ScriptForm>(emptyScriptForm);

  // A new loader for every applied keyword, so a change of keyword alone reloads the list.
  const loadPage = useCallback(
    ({ page, pageSize }: PageRequest) => listScripts<PagedResult<Script>>({ keyword, page, pageSize }),
    [keyword],
  );
  const list = usePagedList<Script>({ loadPage, loadErrorMessage: '加载剧本数据失败' });
  const busy = list.loading || list.submitting;

  const applySearch = (text: string) => {
    setKeyword(text.trim());
    list.setPage(1);
  };
  const clearSearch = () => {
    setSearchText('');
    applySearch('');
  };
  // Enter does what "搜索" does, and not while that button is disabled.
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !event.nativeEvent.isComposing && !busy) applySearch(searchText);
  };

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

  const save = (form: ScriptForm, send: (payload: ReturnType<typeof toScriptPayload>) => Promise<unknown>) => {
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
  const remove = (script: Script) => {
    if (!window.confirm(`确认删除剧本「${script.name}」吗？相关房间会自动解绑。`)) return;
    void list.submit(async () => {
      await deleteScript(script.scriptId);
      await list.loadPageAfterDelete();
    });
  };

  return (
    <div className="admin-page">
      <header className="admin-page-header">
        <div>
          <h1 className="admin-page-title">剧本管理</h1>
          <p className="admin-page-subtitle">维护剧本名称、介绍和内部备注。</p>
        </div>
        <div className="flex items-center gap-2">
          <button type="button" className={secondaryButtonClass} disabled={busy} onClick={() => void list.refresh()}>
            <RefreshCw size={16} />
            刷新
          </button>
          <button
            type="button"
            className={primaryButtonClass}
            disabled={creating || editingId !== null}
            onClick={openCreate}
          >
            <Plus size={20} />
            新建剧本
          </button>
        </div>
      </header>
      <ErrorBanner message={list.error} covered={creating || editingId !== null} />
      <div className={`${cardClass} flex flex-col gap-2 p-4 md:flex-row md:items-center`}>
        <div className="relative flex-1">
          <Search size={16} className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-gray-500" />
          <input
            type="search"
            className={`${inputClass} pl-9`}
            placeholder="搜索剧本名称或介绍"
            value={searchText}
            onChange={(event) => setSearchText(event.target.value)}
            onKeyDown={onSearchKey}
          />
        </div>
        <button type="button" className={primaryButtonClass} disabled={busy} onClick={() => applySearch(searchText)}>
          <Search size={16} />
          搜索
        </button>
        <button
          type="button"
          className={secondaryButtonClass}
          disabled={busy || (searchText === '' && keyword === '')}
          onClick={clearSearch}
        >
          <X size={16} />
          清空
        </button>
      </div>
      <AdminTable
        columns={columns}
        loading={list.loading}
        isEmpty={list.items.length === 0}
        emptyText="暂无剧本"
        emptyIcon={<ScrollText size={48} className="mx-auto mb-3 opacity-20" />}
      >
        {list.items.map((script) => (
          <tr key={script.scriptId} className={`${bodyRowClass} group align-top`}>
            <td className={`${bodyCellWith('text-gray-500')} font-mono`}>{script.scriptId}</td>
            <td className={`${bodyCellWith('text-white')} min-w-32 font-medium`}>{script.name}</td>
            {/* Table layout ignores a cell's maximum width: the cell's width caps the column (the
                spare width goes to the columns without one), the text's minimum width floors it. */}
            <td className={`${bodyCellClass} w-xl`}>
              <p className="line-clamp-3 min-w-66">{script.intro}</p>
            </td>
            <td className={`${bodyCellClass} w-md`}>
              <p className="line-clamp-3 min-w-50">{script.remark ? script.remark : '暂无备注'}</p>
            </td>
            <td className={`${bodyCellWith('text-gray-400')} whitespace-nowrap`}>
              {formatBusinessDateTime(script.updatedAt)}
            </td>
            <td className={`${bodyCellClass} text-right`}>
              <div className="inline-flex gap-1 opacity-70 transition-opacity group-hover:opacity-100">
                <IconActionButton
                  label="编辑"
                  variant="info"
                  disabled={list.submitting}
                  onClick={() => openEdit(script)}
                >
                  <PenLine size={17} />
                </IconActionButton>
                <IconActionButton
                  label="删除"
                  variant="danger"
                  disabled={list.submitting}
                  onClick={() => remove(script)}
                >
                  <Trash2 size={17} />
                </IconActionButton>
              </div>
            </td>
          </tr>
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
      {creating ? (
        <ScriptFormDrawer
          title="新建剧本"
          description="填写剧本名称、介绍和备注。"
          form={createForm}
          onChange={setCreateForm}
          onCancel={closeCreate}
          onSave={saveCreate}
          submitting={list.submitting}
          message={list.error}
          changed={scriptFormChanged(createForm, emptyScriptForm)}
        />
      ) : null}
      {editingId !== null ? (
        <ScriptFormDrawer
          title="编辑剧本"
          description="更新剧本名称、介绍和备注。"
          form={editForm}
          onChange={setEditForm}
          onCancel={endEdit}
          onSave={saveEdit}
          submitting={list.submitting}
          message={list.error}
          changed={scriptFormChanged(editForm, editOpenedWith)}
        />
      ) : null}
    </div>
  );
}
