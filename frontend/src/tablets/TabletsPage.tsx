export function TabletsPage() {
  return (
    <div className="admin-page">
      <h1 className="admin-page-title">平板管理</h1>
    </div>
  );
}
