export function SettingsPage() {
  return (
    <div className="admin-page">
      <h1 className="admin-page-title">系统设置</h1>
    </div>
  );
}
