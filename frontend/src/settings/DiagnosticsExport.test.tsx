import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { DiagnosticsArchive } from '../lib/hostBridge';
import { DiagnosticsExport, PAGE_VERSION } from './DiagnosticsExport';

const archive = { path: '/home/主持/下载/lumaro-diagnostics-20261231-180000.tar.gz', folderUrl: 'file:///home/x' };

function hostAnswering(answer: () => Promise<DiagnosticsArchive>) {
  return { exportDiagnostics: vi.fn(answer), openFolder: vi.fn(async () => {}) };
}

describe('DiagnosticsExport', () => {
  it('exports with the page version, shows where the archive is and opens its folder', async () => {
    let finish: (value: DiagnosticsArchive) => void = () => {};
    const host = hostAnswering(() => new Promise((resolve) => (finish = resolve)));
    render(<DiagnosticsExport host={host} />);

    await userEvent.click(screen.getByRole('button', { name: '导出诊断信息' }));
    expect(screen.getByRole('button', { name: '正在导出…' })).toBeDisabled();
    finish(archive);

    expect(await screen.findByRole('status')).toHaveTextContent(`诊断文件已保存到 ${archive.path}`);
    expect(host.exportDiagnostics).toHaveBeenCalledWith(PAGE_VERSION);
    expect(host.openFolder).toHaveBeenCalledWith(archive.folderUrl);
    expect(screen.getByRole('button', { name: '导出诊断信息' })).toBeEnabled();
  });

  it("shows the host's failure as Error: and its message, and the path even when no folder opens", async () => {
    const host = hostAnswering(async () => {
      throw new Error('create /home/x/a.tar.gz: no space left on device');
    });
    render(<DiagnosticsExport host={host} />);
    await userEvent.click(screen.getByRole('button', { name: '导出诊断信息' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Error: create /home/x/a.tar.gz: no space left on device',
    );
    expect(screen.queryByRole('status')).toBeNull();
    expect(host.openFolder).not.toHaveBeenCalled();

    host.exportDiagnostics.mockImplementation(async () => archive);
    host.openFolder.mockImplementation(async () => {
      throw new Error('no file manager');
    });
    await userEvent.click(screen.getByRole('button', { name: '导出诊断信息' }));
    expect(await screen.findByRole('status')).toHaveTextContent(archive.path);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
