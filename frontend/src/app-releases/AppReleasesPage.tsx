import { RefreshCw } from 'lucide-react';
import { useEffect } from 'react';
import { listAppReleases } from '../api';
import { ReleaseTable } from './ReleaseTable';
import { useReleaseList } from './releaseList';
import { useReleaseDownload } from './useReleaseDownload';

const fetchReleases = () => listAppReleases();

function ReleasesHeader({ onRefresh }: { onRefresh: () => void }) {
  return (
    <header className="admin-page-header">
      <div>
        <h1 className="admin-page-title">应用更新</h1>
        <p className="admin-page-subtitle">下载玩家平板的最新安装包。</p>
      </div>
      <button
        type="button"
        onClick={onRefresh}
        className="inline-flex h-9 items-center gap-2 rounded-md border border-gray-700 bg-gray-900 px-3 text-sm text-gray-100 hover:bg-gray-800"
      >
        <RefreshCw size={16} />
        刷新
      </button>
    </header>
  );
}

export function AppReleasesPage() {
  const { releases, loading, message, setMessage, load } = useReleaseList(fetchReleases);
  const download = useReleaseDownload(setMessage);

  useEffect(() => {
    void load(); // the list is fetched when the page shows
  }, [load]);

  const available = releases.filter((release) => release.isActive).length;

  return (
    <div className="admin-page">
      <ReleasesHeader onRefresh={() => void load()} />
      {message ? (
        <p role="alert" className="rounded-md border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-200">
          {message}
        </p>
      ) : null}
      <p className="text-sm text-gray-400">{`当前可下载版本：${available}`}</p>
      <ReleaseTable releases={releases} loading={loading} onDownload={(release) => void download(release)} />
    </div>
  );
}
