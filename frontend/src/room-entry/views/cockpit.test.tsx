// The host's own tools on the room console page: roster, event log and the speakers' controls.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HttpRefusal, renderRoom, sessionBackend, type RoomBackend } from '../testing/fakeRoomServices';
import { runtime, tablet } from '../testing/snapshots';

async function tick(backend: RoomBackend) {
  await act(async () => {
    backend.tick();
    await Promise.resolve();
  });
}

function rosterRows() {
  const dialog = screen.getByRole('dialog', { name: '玩家名册' });
  return within(dialog)
    .getAllByRole('row')
    .slice(1)
    .map((row) =>
      within(row)
        .getAllByRole('cell')
        .map((cell) => cell.textContent),
    );
}

describe('table roster', () => {
  it('opens from the tile "资源 n/m" and follows the tablets as they enter', async () => {
    const backend = sessionBackend(
      runtime('preparing', 3, {
        participants: [tablet('1', null, true, 'old'), tablet('2', null, false)],
      }),
    );
    await renderRoom(backend);
    await userEvent.click(await screen.findByRole('button', { name: '资源 1/2' }));
    expect(rosterRows()).toEqual([
      ['玩家1平板 T1', '未选角', '已入场', '未就绪'],
      ['玩家2平板 T2', '未选角', '未入场', '已就绪'],
    ]);

    backend.snapshot = runtime('preparing', 4, { participants: [tablet('1', 's2', true), tablet('2', 's1', true)] });
    await tick(backend);
    await waitFor(() =>
      expect(rosterRows()).toEqual([
        ['玩家1平板 T1', '管家', '已入场', '已就绪'],
        ['玩家2平板 T2', '侦探', '已入场', '已就绪'],
      ]),
    );
    expect(screen.getByRole('button', { name: '资源 2/2' })).toBeInTheDocument();
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('is opened from the live layout too', async () => {
    const backend = sessionBackend(runtime('running', 5, { participants: [tablet('1', 's1', true)] }));
    await renderRoom(backend);
    await userEvent.click(await screen.findByRole('button', { name: '资源 1/2' }));
    expect(rosterRows()).toEqual([['玩家1平板 T1', '侦探', '已入场', '已就绪']]);
  });
});

describe('event log', () => {
  it('records control presses, refusals, feed failures and the voice link notices, newest first', async () => {
    const backend = sessionBackend(runtime('running', 5));
    await renderRoom(backend);
    backend.controlReply = async () => {
      throw new HttpRefusal(409, '场次版本已变化');
    };
    await userEvent.click(await screen.findByRole('button', { name: '暂停游戏' }));
    expect(await screen.findByText('Error: 场次版本已变化')).toBeInTheDocument();

    backend.runtimeReply = async () => {
      throw new TypeError('Load failed');
    };
    await tick(backend);
    await tick(backend);
    backend.runtimeReply = async () => runtime('running', 5);
    await tick(backend);
    await userEvent.click(screen.getByRole('button', { name: '继续准备' }));
    await waitFor(() => expect(backend.world.operations('microphone')).toContain('claim'));

    await userEvent.click(screen.getByRole('button', { name: '事件日志' }));
    const log = within(screen.getByRole('dialog', { name: '事件日志' })).getByRole('list', { name: '事件日志' });
    const lines = within(log)
      .getAllByRole('listitem')
      .map((item) => item.textContent);
    // Two failed polls in a row are one line.
    expect(lines.map((line) => line?.slice(8))).toEqual([
      '连接正在校验并准备本机图片与录音缓存…',
      '数据事件连接已恢复',
      '数据事件连接失败：Error: 无法连接服务，请检查网络后重试',
      '操作暂停游戏未完成：Error: 场次版本已变化',
      '操作主持操作：暂停游戏',
    ]);
    // Each line starts with its business time (UTC+8).
    const shown = within(log).getAllByRole('listitem')[0].querySelector('time')!;
    const at = Date.parse(shown.getAttribute('datetime')!);
    expect(shown.textContent).toBe(new Date(at + 8 * 3600_000).toISOString().slice(11, 19));
  });
});

describe('live microphone', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('is chosen in the live layout before the link starts, and a stalled microphone goes into the log', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const backend = sessionBackend(runtime('running', 5));
    backend.world.prepare.resolve(backend.world.assets);
    await renderRoom(backend);
    expect(await screen.findByText('音频连接未开启；点击“继续准备”后按此设置收音。')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '开启收音' }));
    await userEvent.click(screen.getByRole('button', { name: '继续准备' }));
    expect(await screen.findByText('收音中')).toBeInTheDocument();
    act(() => backend.world.frameSink?.(new Float32Array(128).fill(0.5)));
    expect(await screen.findByRole('meter', { name: '输入电平' })).toBeInTheDocument();

    // No blocks for more than three seconds.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4_000);
    });
    expect(await screen.findByText('现场麦克风没有声音输入，请检查设备；播报照常进行')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '事件日志' }));
    const log = within(screen.getByRole('dialog', { name: '事件日志' })).getByRole('list', { name: '事件日志' });
    expect(within(log).getByText('现场麦克风没有声音输入，请检查设备；播报照常进行')).toBeInTheDocument();
    expect(within(log).getByText('主持开启现场收音')).toBeInTheDocument();
  });
});

describe('speakers', () => {
  it('offers volume and mute beside the playback controls and keeps them in the speakers', async () => {
    const backend = sessionBackend(runtime('running', 5));
    await renderRoom(backend);
    const slider = () => screen.getByRole('slider', { name: '播报音量' });
    expect(await screen.findByRole('slider', { name: '播报音量' })).toHaveValue('100');
    act(() => backend.speakers.setLevel(0.35));
    // The control may subscribe to the speakers only after its first paint; it then draws the
    // new level in a render of its own, so the check waits for it (on a freshly found element).
    await waitFor(() => expect(slider()).toHaveValue('35'));
    expect(screen.getByText('35%')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '静音' }));
    expect(backend.speakers.volume).toEqual({ level: 0.35, muted: true });
    expect(screen.getByRole('button', { name: '取消静音' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByText('已静音')).toBeInTheDocument();
  });
});
