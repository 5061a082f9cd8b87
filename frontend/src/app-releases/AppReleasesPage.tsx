import { Download, RefreshCw } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { createAppReleaseDownloadUrl, listAppReleases } from '../api';
import { openExternalUrl } from '../lib/hostBridge';
import { formatBusinessDateTime } from '../shared/businessTime';
import { errorMessageOf } from '../shared/pagedList';
import { formatFileSize } from './formatFileSize';
import { DOWNLOAD_ERROR_MESSAGE, downloadUrlOf, useReleaseList, type AppRelease } from './releaseList';

const headCellClass = 'px-4 py-3 text-left font-medium text-gray-300';
const cellClass = 'px-4 py-3 align-top';
const fetchReleases = () => listAppReleases();

export function AppReleasesPage() {
  const { releases, loading, message, setMessage, load } = useReleaseList(fetchReleases);
  // Releases whose download is being asked for: a second press meanwhile would open a second
  // address in the browser.
  const downloading = useRef(new Set<number>());

  useEffect(() => {
    void load(); // the list is fetched when the page shows
  }, [load]);

  const download = async (release: AppRelease) => {
    if (downloading.current.has(release.id)) return;
    downloading.current.add(release.id);
    setMessage('');
    try {
      const url = downloadUrlOf(await createAppReleaseDownloadUrl(release.id));
      if (url === null) setMessage(DOWNLOAD_ERROR_MESSAGE);
      else await openExternalUrl(url);
    } catch (failure) {
      setMessage(errorMessageOf(failure, DOWNLOAD_ERROR_MESSAGE));
    } finally {
      downloading.current.delete(release.id);
    }
  };

  const available = releases.filter((release) => release.isActive).length;

  return (
    <div className="admin-page">
      <header className="admin-page-header">
        <div>
          <h1 className="admin-page-title">应用更新</h1>
          <p className="admin-page-subtitle">下载玩家平板的最新安装包。</p>
        </div>
        <button
          type="button"
          onClick={() => void load()}
          className="inline-flex h-9 items-center gap-2 rounded-md border border-gray-700 bg-gray-900 px-3 text-sm text-gray-100 hover:bg-gray-800"
        >
          <RefreshCw size={16} />
          刷新
        </button>
      </header>
      {message ? (
        <p role="alert" className="rounded-md border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-200">
          {message}
        </p>
      ) : null}
      <p className="text-sm text-gray-400">{`当前可下载版本：${available}`}</p>
      <div className="overflow-x-auto rounded-md border border-gray-800 bg-gray-950">
        <table className="min-w-full border-collapse text-sm">
          <thead>
            <tr className="border-b border-gray-800 bg-gray-900/60">
              {['版本', '大小', '更新内容', '上传时间', '状态', '操作'].map((title) => (
                <th key={title} className={headCellClass}>
                  {title}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {loading || releases.length === 0 ? (
              <tr>
                <td colSpan={6} className="px-4 py-8 text-center text-gray-400">
                  {loading ? '加载中...' : '暂无应用版本'}
                </td>
              </tr>
            ) : (
              releases.map((release) => (
                <tr key={release.id} className="border-b border-gray-900 last:border-b-0">
                  <td className={`${cellClass} whitespace-nowrap font-medium text-white`}>{release.versionName}</td>
                  <td className={`${cellClass} whitespace-nowrap text-gray-300`}>{formatFileSize(release.fileSize)}</td>
                  {/* Its width caps the column in table layout, where a maximum width would be ignored. */}
                  <td className={`${cellClass} w-md text-gray-300`}>{release.changeLog || '-'}</td>
                  <td className={`${cellClass} whitespace-nowrap text-gray-300`}>
                    {formatBusinessDateTime(release.createdAt)}
                  </td>
                  <td className={cellClass}>
                    {release.isActive ? (
                      <span className="text-emerald-300">可下载</span>
                    ) : (
                      <span className="text-gray-500">已下架</span>
                    )}
                  </td>
                  <td className={cellClass}>
                    <button
                      type="button"
                      disabled={!release.isActive}
                      onClick={() => void download(release)}
                      className="inline-flex h-8 items-center gap-1.5 rounded-md border border-gray-700 bg-gray-900 px-3 text-sm text-gray-100 transition-colors hover:bg-gray-800 disabled:cursor-not-allowed disabled:opacity-50"
                    >
                      <Download size={15} />
                      下载
                    </button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}
