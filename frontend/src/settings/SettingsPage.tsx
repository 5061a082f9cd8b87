import { Link } from '@tanstack/react-router';
import { ContrastSwitch } from './ContrastSwitch';
import { DiagnosticsExport } from './DiagnosticsExport';

const blocks = [
  {
    heading: '现场麦克风',
    text: '在房间准备页选择“不使用麦克风”，可以不开启现场收音直接开场，回答仍由主持端播报。',
  },
  {
    heading: '剧本资源',
    text: '准备游戏时提前下载并校验本场图片和固定音频，准备完成后才允许开始。已校验的桌面缓存可在下次准备时复用。',
  },
  { heading: '业务时间', text: '统一使用 UTC+8。' },
];

export function SettingsPage() {
  return (
    <div className="admin-page">
      <header className="admin-page-header">
        <div>
          <h1 className="admin-page-title">系统设置</h1>
          <p className="admin-page-subtitle">主持端的开场与资源设置。</p>
        </div>
      </header>
      <section className="space-y-5 rounded-lg border border-gray-800 bg-gray-950 p-6">
        {blocks.map((block) => (
          <div key={block.heading}>
            <h2 className="font-semibold">{block.heading}</h2>
            <p className="mt-2 text-sm text-gray-400">{block.text}</p>
          </div>
        ))}
        <DiagnosticsExport />
        <Link to="/rooms" className="admin-button-secondary">
          返回房间管理
        </Link>
      </section>
      <ContrastSwitch />
    </div>
  );
}
