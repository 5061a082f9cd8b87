// The releases table: one row per release with its download button, or a single row while the
// list loads or when it is empty.
import { Download } from 'lucide-react';
import { formatBusinessDateTime } from '../shared/businessTime';
import { formatFileSize } from './formatFileSize';
import type { AppRelease } from './releaseList';

const headCellClass = 'px-4 py-3 text-left font-medium text-gray-300';
const cellClass = 'px-4 py-3 align-top';
const columns = ['版本', '大小', '更新内容', '上传时间', '状态', '操作'];

export interface ReleaseTableProps {
  releases: AppRelease[];
  loading: boolean;
  onDownload: (release: AppRelease) => void;
}

function ReleaseRow({ release, onDownload }: { release: AppRelease; onDownload: (release: AppRelease) => void }) {
  return (
    <tr className="border-b border-gray-900 last:border-b-0">
      <td className={`${cellClass} whitespace-nowrap font-medium text-white`}>{release.versionName}</td>
      <td className={`${cellClass} whitespace-nowrap text-gray-300`}>{formatFileSize(release.fileSize)}</td>
      {/* Its width caps the column in table layout, where a maximum width would be ignored. */}
      <td className={`${cellClass} w-md text-gray-300`}>{release.changeLog || '-'}</td>
      <td className={`${cellClass} whitespace-nowrap text-gray-300`}>{formatBusinessDateTime(release.createdAt)}</td>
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
          onClick={() => onDownload(release)}
          className="inline-flex h-8 items-center gap-1.5 rounded-md border border-gray-700 bg-gray-900 px-3 text-sm text-gray-100 transition-colors hover:bg-gray-800 disabled:cursor-not-allowed disabled:opacity-50"
        >
          <Download size={15} />
          下载
        </button>
      </td>
    </tr>
  );
}

export function ReleaseTable({ releases, loading, onDownload }: ReleaseTableProps) {
  return (
    <div className="overflow-x-auto rounded-md border border-gray-800 bg-gray-950">
      <table className="min-w-full border-collapse text-sm">
        <thead>
          <tr className="border-b border-gray-800 bg-gray-900/60">
            {columns.map((title) => (
              <th key={title} className={headCellClass}>
                {title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {loading || releases.length === 0 ? (
            <tr>
              <td colSpan={columns.length} className="px-4 py-8 text-center text-gray-400">
                {loading ? '加载中...' : '暂无应用版本'}
              </td>
            </tr>
          ) : (
            releases.map((release) => <ReleaseRow key={release.id} release={release} onDownload={onDownload} />)
          )}
        </tbody>
      </table>
    </div>
  );
}
