export function DMRoomsPage() {
  return (
    <div className="admin-page">
      <h1 className="admin-page-title">房间管理</h1>
    </div>
  );
}
