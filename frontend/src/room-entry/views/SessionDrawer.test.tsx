import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { DocumentCard } from './DocumentCard';
import { RoomServicesContext } from '../services';
import { SessionDrawer } from './SessionDrawer';
import { situationText } from './SituationSummary';
import { RoomBackend } from '../testing/fakeRoomServices';
import { runtime } from '../testing/snapshots';
import type { Decision, PackageDocument } from '../types';

const pages = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    assetId: String(i + 1)
      .repeat(64)
      .slice(0, 64),
    mimeType: 'image/jpeg',
  }));

const manor: PackageDocument = {
  documentId: 'd9',
  title: '线索卡',
  visibility: 'private',
  text: '第一行\n第二行',
  source: '剧本',
  locator: '第3页',
  media: [...pages(3), { assetId: 'f'.repeat(64), mimeType: 'audio/mpeg' }],
};

function Card({ backend, ready }: { backend: RoomBackend; ready: boolean }) {
  return (
    <RoomServicesContext.Provider value={backend.services}>
      <DocumentCard id={41} document={manor} resourcesReady={ready} />
    </RoomServicesContext.Provider>
  );
}

describe('DocumentCard', () => {
  it('pages through the images from the prepared media and falls back once they are released', async () => {
    const backend = new RoomBackend();
    backend.world.assets = Object.fromEntries(pages(3).map((p) => [p.assetId, `/desktop-media/${p.assetId}`]));
    const { rerender } = render(<Card backend={backend} ready />);
    const user = userEvent.setup();
    expect(screen.queryByText('第一行', { exact: false })).toBeNull();
    await user.click(screen.getByText('线索卡 · 私人资料'));

    expect(screen.getByText('1 / 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '上一页' })).toBeDisabled();
    const first = screen.getByRole('img', { name: '线索卡第1页' });
    expect(first).toHaveAttribute('src', `/desktop-media/${pages(3)[0].assetId}`);
    expect(first.closest('a')).toHaveAttribute('target', '_blank');
    expect(first.closest('a')).toHaveAttribute('rel', 'noreferrer');
    expect(screen.getByText('来源：剧本 · 第3页')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: '下一页' }));
    await user.click(screen.getByRole('button', { name: '下一页' }));
    expect(screen.getByText('3 / 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '下一页' })).toBeDisabled();
    expect(screen.getByRole('img', { name: '线索卡第3页' })).toHaveAttribute(
      'src',
      `/desktop-media/${pages(3)[2].assetId}`,
    );

    rerender(<Card backend={backend} ready={false} />);
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByText('Error: 请先准备本场资源')).toBeInTheDocument();
  });

  it('keeps the image shown when the card is collapsed and opened again', async () => {
    const backend = new RoomBackend();
    backend.world.assets = Object.fromEntries(pages(3).map((p) => [p.assetId, `/desktop-media/${p.assetId}`]));
    render(<Card backend={backend} ready />);
    const user = userEvent.setup();
    const summary = screen.getByText('线索卡 · 私人资料');
    await user.click(summary);
    await user.click(screen.getByRole('button', { name: '下一页' }));
    expect(screen.getByText('2 / 3')).toBeInTheDocument();
    await user.click(summary);
    expect(screen.queryByText('2 / 3')).toBeNull();
    await user.click(summary);
    expect(screen.getByText('2 / 3')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: '线索卡第2页' })).toHaveAttribute(
      'src',
      `/desktop-media/${pages(3)[1].assetId}`,
    );
  });

  it('shows the lookup failure for an image missing from the prepared table', async () => {
    const backend = new RoomBackend();
    backend.world.assets = {};
    render(<Card backend={backend} ready />);
    await userEvent.click(screen.getByText('线索卡 · 私人资料'));
    expect(screen.getByText('Error: 请先准备本场资源')).toBeInTheDocument();
  });
});

const decisions: Decision[] = [
  { decisionId: 'x1', status: 'failed', model: 'm-small', plan: null, error: '模型超时' },
  { decisionId: 'x2', status: 'committed', model: 'm-large', plan: { reason: '玩家已到齐，进入搜证', next: 'search' } },
];

function Drawers({ backend }: { backend: RoomBackend }) {
  const [kind, setKind] = useState<'plan' | 'prompt' | 'materials' | null>(null);
  const snapshot = runtime('running', 3, {
    participants: [
      { participantId: 'p1', tabletId: 'T1', nickname: '小王', seatId: 's2', enteredAt: 'x', resourcesHash: 'pkg-1' },
      { participantId: 'p2', tabletId: 'T2', nickname: '小李', seatId: null, enteredAt: 'x', resourcesHash: 'pkg-1' },
      { participantId: 'p3', tabletId: 'T3', nickname: '小张', seatId: null, enteredAt: null, resourcesHash: null },
    ],
    activities: [
      { activityId: 'a1', documentId: 'd1', status: 'open' },
      { activityId: 'a0', documentId: 'd1', status: 'ended' },
    ],
  });
  return (
    <RoomServicesContext.Provider value={backend.services}>
      <button type="button" onClick={() => setKind('materials')}>
        本场资料与角色
      </button>
      <button type="button" onClick={() => setKind('plan')}>
        阶段计划
      </button>
      <button type="button" onClick={() => setKind('prompt')}>
        Prompt 快照
      </button>
      {kind ? (
        <SessionDrawer
          kind={kind}
          snapshot={snapshot}
          decisions={decisions}
          seats={2}
          resourcesReady
          onClose={() => setKind(null)}
        />
      ) : null}
    </RoomServicesContext.Provider>
  );
}

describe('drawers', () => {
  it('list the players and documents, and forget opened cards once closed', async () => {
    const backend = new RoomBackend();
    render(<Drawers backend={backend} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: '本场资料与角色' }));
    const drawer = within(screen.getByRole('dialog', { name: '本场资料与角色' }));
    expect(drawer.getByText('已入场 2/2 · 已选角 1')).toBeInTheDocument();
    expect(drawer.getByText('玩家在自己的平板选择角色。')).toBeInTheDocument();
    expect(drawer.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      '平板 T1 · 管家',
      '平板 T2 · 等待选角',
    ]);

    await user.click(drawer.getByText('庄园地图 · 公开资料'));
    expect(drawer.getByText('1 / 1')).toBeInTheDocument();
    await user.click(screen.getByTestId('drawer-backdrop'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: '本场资料与角色' }));
    expect(screen.queryByText('1 / 1')).toBeNull();
  });

  it('show the recorded activities and decisions in the plan and prompt drawers', async () => {
    render(<Drawers backend={new RoomBackend()} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: '阶段计划' }));
    let drawer = within(screen.getByRole('dialog', { name: '阶段计划' }));
    expect(drawer.getByText('进行中')).toBeInTheDocument();
    expect(drawer.getByText('已结束')).toBeInTheDocument();
    expect(drawer.getByText('模型超时')).toBeInTheDocument();
    await user.click(drawer.getByText('玩家已到齐，进入搜证'));
    expect(drawer.getByText(/"next": "search"/)).toBeInTheDocument();
    await user.click(drawer.getByRole('button', { name: '关闭' }));

    await user.click(screen.getByRole('button', { name: 'Prompt 快照' }));
    drawer = within(screen.getByRole('dialog', { name: 'Prompt 快照' }));
    expect(drawer.getByText('本场主持版本 p-3。此处展示实际保存的模型调用记录与表达上下文。')).toBeInTheDocument();
    expect(drawer.getByText('failed · m-small · 模型超时')).toBeInTheDocument();
    expect(drawer.getByText('committed · m-large · 玩家已到齐，进入搜证')).toBeInTheDocument();
  });

  it('summarise the first committed decision', () => {
    expect(situationText(decisions)).toBe('玩家已到齐，进入搜证');
    expect(situationText([decisions[0]])).toBe('等待 AI 根据本场实际输入分析。');
    expect(situationText([{ decisionId: 'z', status: 'committed', plan: { reason: '' } }])).toBe(
      '等待 AI 根据本场实际输入分析。',
    );
  });
});
