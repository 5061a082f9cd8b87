import { Link } from '@tanstack/react-router';
import { listRooms, type Room } from '../api';
import type { PageRequest } from '../shared/usePagedList';
import { usePagedList } from '../shared/usePagedList';
import { PaginationControls } from '../shared/PaginationControls';
import { KeptRows } from '../shared/KeptRows';

const loadRooms = ({ page, pageSize }: PageRequest) => listRooms({ page, pageSize });

export function DMRoomsPage() {
  const list = usePagedList<Room>({ loadPage: loadRooms, loadErrorMessage: '读取房间失败' });

  return (
    <div className="admin-page">
      <header className="admin-page-header">
        <div>
          <h1 className="admin-page-title">房间管理</h1>
          <p className="admin-page-subtitle">进入已绑定的房间，准备资源后开始游戏。</p>
        </div>
        <button type="button" className="admin-button-secondary" onClick={() => void list.refresh()}>
          刷新房间
        </button>
      </header>
      {list.loading ? <p>正在读取房间…</p> : null}
      {list.error ? <p className="text-red-300">{list.error}</p> : null}
      <KeptRows className="grid grid-cols-1 gap-6 md:grid-cols-2 lg:grid-cols-3" loading={list.loading}>
        {list.items.map((room) => (
          <article key={room.id} className="rounded border border-gray-800 bg-gray-900 p-6">
            <h2 className="text-lg font-semibold text-white">{room.name}</h2>
            <p className="mt-1 text-sm text-gray-400">{room.scriptName ? room.scriptName : '尚未绑定剧本'}</p>
            {room.scriptId ? (
              <Link to="/room-entry/$roomId" params={{ roomId: String(room.id) }} className="admin-button-success mt-4">
                进入房间
              </Link>
            ) : null}
          </article>
        ))}
      </KeptRows>
      <PaginationControls list={list} disabled={list.loading} itemLabel="间房间" />
    </div>
  );
}
