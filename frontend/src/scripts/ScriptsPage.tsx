export function ScriptsPage() {
  return (
    <div className="admin-page">
      <h1 className="admin-page-title">剧本管理</h1>
    </div>
  );
}
