export function AppReleasesPage() {
  return (
    <div className="admin-page">
      <h1 className="admin-page-title">版本更新</h1>
    </div>
  );
}
