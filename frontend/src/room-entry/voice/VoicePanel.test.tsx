import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { RoomServicesContext } from '../services';
import { RoomBackend } from '../testing/fakeRoomServices';
import type { QueueItem, SessionStatus } from '../types';
import { displayedMessage, IDLE_PANEL_STATE } from './VoicePanelController';
import { useVoiceSession } from './useVoiceSession';
import { PlaybackButtons, VoicePanel, voiceStatusOf, type VoiceStatus } from './VoicePanel';

/** The session's link as the page holds it, its status seen after every change, and its panel. */
function HeldPanel({ status, seen }: { status: SessionStatus; seen: (status: VoiceStatus) => void }) {
  const voice = useVoiceSession({
    ...{ id: 41, status, packageHash: 'pkg-1', messages: [], collectAudio: false },
    ...{ onNotice: () => {}, onCollectAudio: () => {} },
  });
  const shown = voiceStatusOf(voice);
  const { message, active, busy } = shown;
  useEffect(() => seen({ message, active, busy }), [message, active, busy, seen]);
  if (!voice) return null;
  return (
    <>
      <PlaybackButtons voice={voice} />
      <VoicePanel voice={voice} />
    </>
  );
}

function renderPanel(backend: RoomBackend, status: SessionStatus, onStatus = vi.fn<(s: VoiceStatus) => void>()) {
  const onReady = vi.fn<(active: boolean) => void>();
  const seen = (shown: VoiceStatus) => {
    onStatus(shown);
    onReady(shown.active);
  };
  const view = (s: SessionStatus) => (
    <RoomServicesContext.Provider value={backend.services}>
      <HeldPanel status={s} seen={seen} />
    </RoomServicesContext.Provider>
  );
  const result = render(view(status));
  return { ...result, onReady, onStatus, rerenderStatus: (s: SessionStatus) => result.rerender(view(s)) };
}

const noActions = { start() {}, stop() {}, replay() {}, cancel() {}, retry() {}, setCapture() {}, collectAudio: false };

const queue: QueueItem[] = [
  { audioId: 'v1', status: 'finished', text: '开场白' },
  { audioId: 'v2', status: 'playing', text: '第二段' },
  { audioId: 'v3', status: 'interrupted', text: '第三段' },
  { audioId: 'v4', status: 'pending', text: '第四段' },
  { audioId: 'v5', status: 'cancelled', text: '第五段' },
  { audioId: 'v6', status: 'failed', text: '第六段' },
];

describe('VoicePanel', () => {
  it('waits for the host when the session is not preparing, and replays a finished item through a new link', async () => {
    const backend = new RoomBackend();
    backend.world.queue = queue;
    backend.world.prepare.resolve(backend.world.assets);
    const { onReady } = renderPanel(backend, 'running');
    expect(screen.getByRole('status')).toHaveTextContent('开场前准备本场资料；公开话术由 DM 播放。现场收音可选。');
    expect(backend.world.calls).toHaveLength(0);
    expect(screen.getByRole('button', { name: '停止播报' })).toBeDisabled();

    await userEvent.click(screen.getByRole('button', { name: /继续准备/ }));
    await waitFor(() => expect(onReady).toHaveBeenLastCalledWith(true));
    await userEvent.click(await screen.findByText('播报记录'));
    const record = within(await screen.findByRole('list'));
    expect(record.getAllByRole('listitem').map((li) => li.querySelector('p')?.textContent)).toEqual([
      '播报完成 · 开场白',
      '正在播报 · 第二段',
      '播放中断 · 第三段',
      '等待播报 · 第四段',
      '已停止 · 第五段',
      '播报失败 · 第六段',
    ]);

    await userEvent.click(screen.getByRole('button', { name: '停止播报' }));
    await userEvent.click(screen.getByRole('button', { name: '继续音频' }));
    await waitFor(() =>
      expect(backend.world.operations('playback')).toEqual(expect.arrayContaining(['cancel', 'retry'])),
    );
    expect(backend.world.calls.find((c) => c.operation === 'cancel')?.body?.audioId).toBe('v2');
    expect(backend.world.calls.find((c) => c.operation === 'retry')?.body?.audioId).toBe('v3');

    await userEvent.click(screen.getByRole('button', { name: /结束音频连接/ }));
    expect(await screen.findByText('DM 采集和播放已停止')).toBeInTheDocument();
    expect(onReady).toHaveBeenLastCalledWith(false);

    const before = backend.world.calls.length;
    await userEvent.click(screen.getByRole('button', { name: '重新播报' }));
    await waitFor(() => expect(backend.world.calls.length).toBeGreaterThan(before + 1));
    expect(backend.world.calls.slice(before, before + 2).map((c) => `${c.kind}:${c.operation}`)).toEqual([
      'microphone:claim',
      'playback:replay',
    ]);
    expect(backend.world.calls[before + 1].body?.audioId).toBe('v1');
  });

  it('starts at once for a preparing session and reports its status to the page', async () => {
    const backend = new RoomBackend();
    const { onStatus } = renderPanel(backend, 'preparing');
    await waitFor(() => expect(backend.world.operations('microphone')).toContain('claim'));
    expect(screen.getByRole('button', { name: /准备中…/ })).toBeDisabled();
    await waitFor(() =>
      expect(onStatus).toHaveBeenLastCalledWith({
        message: '正在校验并准备本机图片与录音缓存…',
        active: false,
        busy: true,
      }),
    );
    await act(async () => backend.world.prepare.resolve(backend.world.assets));
    expect(await screen.findByRole('button', { name: /结束音频连接/ })).toBeEnabled();
    expect(onStatus).toHaveBeenLastCalledWith({
      message: '播放设备和本场固定录音已准备，现场收音未启用',
      active: true,
      busy: false,
    });
  });

  it('leaves the "音频连接" button disabled for a stopped session and stops the link when removed', async () => {
    const backend = new RoomBackend();
    const { unmount, rerenderStatus } = renderPanel(backend, 'preparing');
    await waitFor(() => expect(backend.world.operations('microphone')).toContain('claim'));
    rerenderStatus('stopped');
    expect(screen.getByRole('button', { name: /准备中…/ })).toBeDisabled();
    unmount();
    await waitFor(() => expect(backend.world.operations('microphone')).toContain('release'));
    expect(backend.world.released).toBe(1);
  });

  it('shows a stalled microphone and the inputs waiting to be filed', () => {
    const state = { ...IDLE_PANEL_STATE, active: true, captureStalled: true, inputsWaiting: 2 };
    const handle = { ...noActions, state, message: 'DM 正在播报公开话术', status: 'running' as const };
    const services = new RoomBackend().services;
    const wrapper = ({ children }: { children: ReactNode }) => (
      <RoomServicesContext.Provider value={services}>{children}</RoomServicesContext.Provider>
    );
    const { rerender } = render(<VoicePanel voice={handle} />, { wrapper });
    expect(screen.getByText('现场麦克风没有声音输入，请检查设备；播报照常进行')).toBeInTheDocument();
    expect(screen.getByText('待提交的现场语音 2 条，正在重试')).toBeInTheDocument();
    rerender(<VoicePanel voice={{ ...handle, state: { ...state, captureStalled: false, inputsWaiting: 0 } }} />);
    expect(screen.queryByText(/现场麦克风没有声音输入/)).toBeNull();
    expect(screen.queryByText(/待提交的现场语音/)).toBeNull();
  });
});

describe('displayed message', () => {
  it.each<[string, SessionStatus, boolean, string]>([
    ['场次已暂停，播放位置已保留', 'running', true, '音频已就绪，继续当前场次。'],
    ['场次已暂停，播放位置已保留', 'paused', true, '场次已暂停，播放位置已保留'],
    ['场次已暂停，播放位置已保留', 'running', false, '场次已暂停，播放位置已保留'],
    ['DM 正在播报公开话术', 'running', true, 'DM 正在播报公开话术'],
  ])('%s while %s (active %s)', (message, status, active, shown) => {
    expect(displayedMessage(message, status, active)).toBe(shown);
  });
});
