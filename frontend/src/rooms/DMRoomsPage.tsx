import { Link } from '@tanstack/react-router';
import { listRooms, type Room } from '../api';
import type { PageRequest } from '../shared/usePagedList';
import { usePagedList } from '../shared/usePagedList';
import { PaginationControls } from '../shared/PaginationControls';
import { KeptRows } from '../shared/KeptRows';
import { requestResume, type RunningRoom } from '../shared/runningRoom';
import { useRunningRoomOffer } from './runningRoomOffer';

const loadRooms = ({ page, pageSize }: PageRequest) => listRooms({ page, pageSize });

/** The room whose session this console was running when it went away: one press carries on. */
function RunningRoomCard({ room }: { room: RunningRoom }) {
  return (
    <section
      aria-label="上次主持的房间"
      className="flex flex-wrap items-center justify-between gap-3 rounded border border-emerald-500/40 bg-emerald-500/10 p-4"
    >
      <p className="text-sm text-emerald-100">场次 {room.sessionId} 仍在进行，可直接恢复播报。</p>
      <Link
        to="/room-entry/$roomId"
        params={{ roomId: String(room.roomId) }}
        className="admin-button-success"
        onClick={() => requestResume(room.sessionId)}
      >
        继续主持：{room.roomName}
      </Link>
    </section>
  );
}

export function DMRoomsPage() {
  const list = usePagedList<Room>({ loadPage: loadRooms, loadErrorMessage: '读取房间失败' });
  const runningRoom = useRunningRoomOffer();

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
      {runningRoom ? <RunningRoomCard room={runningRoom} /> : null}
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
