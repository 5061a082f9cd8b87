// The settings block that exports the diagnostics archive for a support call: the host writes
// it, the page shows where, and the folder opens in the file manager.
import { useCallback, useState } from 'react';
import { exportDiagnostics, openExternalUrl, type DiagnosticsArchive } from '../lib/hostBridge';
import { ErrorBanner } from '../shared/tableParts';
import { useRunningAction } from '../shared/useRunningAction';

export const DIAGNOSTICS_TEXTS = {
  heading: '诊断信息',
  text: '联系技术支持时，导出本机的运行日志、版本和系统信息，把生成的文件发给支持人员。文件不含登录凭据和密码。',
  button: '导出诊断信息',
  running: '正在导出…',
  saved: (path: string) => `诊断文件已保存到 ${path}`,
};

export const PAGE_VERSION = import.meta.env.VITE_PAGE_VERSION ?? 'unknown';

export interface DiagnosticsHost {
  exportDiagnostics(pageVersion: string): Promise<DiagnosticsArchive>;
  openFolder(folderUrl: string): Promise<void>;
}

const shellHost: DiagnosticsHost = { exportDiagnostics, openFolder: openExternalUrl };

const describeFailure = (failure: unknown) => `Error: ${failure instanceof Error ? failure.message : String(failure)}`;

export function DiagnosticsExport({ host = shellHost }: { host?: DiagnosticsHost }) {
  const [error, setError] = useState('');
  const [savedPath, setSavedPath] = useState('');
  const { running, run, mounted } = useRunningAction(setError, describeFailure);

  const exportArchive = useCallback(
    () =>
      run(async () => {
        setSavedPath('');
        const archive = await host.exportDiagnostics(PAGE_VERSION);
        if (!mounted.current) return;
        setSavedPath(archive.path);
        // The path is shown either way; a file manager that does not open costs nothing more.
        await host.openFolder(archive.folderUrl).catch(() => {});
      }),
    [host, run, mounted],
  );

  return (
    <div>
      <h2 className="font-semibold">{DIAGNOSTICS_TEXTS.heading}</h2>
      <p className="mt-2 text-sm text-gray-400">{DIAGNOSTICS_TEXTS.text}</p>
      <div className="mt-3 flex flex-col items-start gap-2">
        <button type="button" className="admin-button-secondary" disabled={running} onClick={exportArchive}>
          {running ? DIAGNOSTICS_TEXTS.running : DIAGNOSTICS_TEXTS.button}
        </button>
        {savedPath ? (
          <p role="status" className="break-all text-sm text-emerald-300">
            {DIAGNOSTICS_TEXTS.saved(savedPath)}
          </p>
        ) : null}
        <ErrorBanner message={error} />
      </div>
    </div>
  );
}
