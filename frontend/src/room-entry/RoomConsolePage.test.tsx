import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { HttpRefusal, renderRoom, RoomBackend, sessionBackend } from './testing/fakeRoomServices';
import { runtime, tablet } from './testing/snapshots';
import { deferred } from './testing/fakeVoice';
import type { SessionRef } from './types';

const prepareButton = () => screen.getByRole('button', { name: /准备游戏|重试准备/ });

async function tick(backend: RoomBackend) {
  await act(async () => {
    backend.tick();
    await Promise.resolve();
  });
}

describe('loading the room', () => {
  it('shows the room, the seat count of the newest package version and the prepare button', async () => {
    const backend = new RoomBackend();
    await renderRoom(backend);
    expect(await screen.findByRole('heading', { name: '一号房' })).toBeInTheDocument();
    expect(await screen.findByText('角色 2人')).toBeInTheDocument();
    expect(screen.getByText('剧本 雾夜庄园')).toBeInTheDocument();
    expect(screen.getByText('事件未连接')).toBeInTheDocument();
    expect(screen.getByText('音频未连接')).toBeInTheDocument();
    expect(screen.getByText('点击准备游戏，提前准备本场资料。')).toBeInTheDocument();
    expect(prepareButton()).toHaveTextContent('准备游戏');
    expect(prepareButton()).toBeEnabled();
    expect(screen.getByRole('checkbox', { name: '不使用麦克风' })).toBeChecked();
    expect(backend.calls.slice(0, 3)).toEqual(['room 7', 'latest 7', 'versions 3']);
  });

  it('keeps the prepare button disabled for a room without a script and asks for no versions', async () => {
    const backend = new RoomBackend();
    backend.room = { id: 7, name: '二号房', scriptId: null, scriptName: '' };
    await renderRoom(backend);
    expect(await screen.findByText('请先在后台绑定剧本。')).toBeInTheDocument();
    expect(screen.getByText('剧本：尚未绑定')).toBeInTheDocument();
    expect(prepareButton()).toBeDisabled();
    // Nothing on the page promises what cannot come: no roles to load, no game to start yet.
    expect(screen.getByText('角色未定')).toBeInTheDocument();
    expect(screen.queryByText('角色加载中')).toBeNull();
    expect(screen.getByText('当前没有活跃场次。')).toBeInTheDocument();
    expect(screen.queryByText('当前没有活跃场次，可以直接开始新游戏。')).toBeNull();
    expect(backend.calls).not.toContain('versions 3');
  });

  it('shows a failed load above the header and leaves the title waiting', async () => {
    const backend = new RoomBackend();
    backend.services.getLatestRoomGameSession = async () => {
      throw new HttpRefusal(404, '房间不存在');
    };
    await renderRoom(backend);
    expect(await screen.findByRole('alert')).toHaveTextContent('Error: 房间不存在');
    expect(screen.getByRole('heading', { name: '正在读取房间…' })).toBeInTheDocument();
    expect(prepareButton()).toBeDisabled();
  });
});

describe('preparing a session', () => {
  it.each<[string, () => Error, boolean, string]>([
    ['a dropped network', () => new TypeError('Failed to fetch'), true, 'Error: 无法连接服务，请检查网络后重试'],
    ['an HTTP 500 refusal', () => new HttpRefusal(500, '服务繁忙'), true, 'Error: 服务繁忙'],
    ['a refusal inside a 200 answer', () => new HttpRefusal(200, '稍后再试'), true, 'Error: 稍后再试'],
    ['an HTTP 400 refusal', () => new HttpRefusal(400, '参数错误'), false, 'Error: 参数错误'],
    ['an HTTP 404 refusal', () => new HttpRefusal(404, '房间不存在'), false, 'Error: 房间不存在'],
    ['an HTTP 409 refusal', () => new HttpRefusal(409, '已有进行中的场次'), false, 'Error: 已有进行中的场次'],
  ])('after %s', async (_name, failure, keepsKey, shown) => {
    const backend = new RoomBackend();
    backend.snapshot = runtime('preparing', 1);
    let attempts = 0;
    backend.prepareReply = async () => {
      if (attempts++ === 0) throw failure();
      return { gameSessionId: 41 };
    };
    await renderRoom(backend);
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: '准备游戏' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    if (keepsKey) {
      expect(screen.getByText('准备结果尚未确认，请重试原请求。')).toBeInTheDocument();
      expect(prepareButton()).toHaveTextContent('重试准备');
    } else {
      expect(screen.queryByText('准备结果尚未确认，请重试原请求。')).toBeNull();
      expect(prepareButton()).toHaveTextContent('准备游戏');
    }
    await user.click(prepareButton());
    await waitFor(() => expect(backend.prepareBodies).toHaveLength(2));
    const [first, second] = backend.prepareBodies;
    expect(second.idempotencyKey === first.idempotencyKey).toBe(keepsKey);
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(screen.queryByText('准备结果尚未确认，请重试原请求。')).toBeNull();
  });

  it('reads "重试准备" with the amber note while the first request is in flight', async () => {
    const backend = new RoomBackend();
    const reply = deferred<SessionRef>();
    backend.prepareReply = () => reply.promise;
    await renderRoom(backend);
    await userEvent.click(await screen.findByRole('button', { name: '准备游戏' }));
    expect(prepareButton()).toHaveTextContent('重试准备');
    expect(prepareButton()).toBeDisabled();
    expect(screen.getByText('准备结果尚未确认，请重试原请求。')).toBeInTheDocument();
    await act(async () => reply.resolve({ gameSessionId: 41 }));
    expect(screen.queryByRole('button', { name: /准备游戏|重试准备/ })).toBeNull();
    expect(backend.prepareBodies[0].idempotencyKey).toBe('key-1');
  });
});

describe('from preparation to the live session', () => {
  it('starts only once the audio is ready and every seat has a tablet with the package', async () => {
    const backend = sessionBackend(
      runtime('preparing', 3, { participants: [tablet('1', 's1'), tablet('2', null, false, 'old')] }),
    );
    await renderRoom(backend);
    await waitFor(() => expect(backend.calls).toContain('runtime'));
    const start = await screen.findByRole('button', { name: /开始游戏/ });
    expect(start).toHaveTextContent('资源 1/2');
    expect(start).toBeDisabled();
    expect(screen.getByText('事件已连接')).toBeInTheDocument();
    expect(screen.getByText('正在准备本场资源，完成后点击开始游戏。')).toBeInTheDocument();
    expect(screen.getByText('待入座：管家')).toBeInTheDocument();

    // The voice panel started the link at once: lease claimed, media being prepared.
    await waitFor(() => expect(backend.world.operations('microphone')).toContain('claim'));
    act(() => backend.world.progressListener?.(1, 3));
    expect(await screen.findByRole('progressbar', { name: '本场资源准备进度' })).toHaveAttribute('aria-valuenow', '1');
    expect(screen.getAllByText('正在准备本场图片与录音 1 / 3').length).toBeGreaterThan(0);
    await act(async () => backend.world.prepare.resolve(backend.world.assets));
    expect(await screen.findByText('音频已就绪')).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(start).toBeDisabled();
    expect(screen.getByText('本机资源已就绪，等待玩家平板准备和入座。')).toBeInTheDocument();
    // The link's ready message shows once, in the voice panel.
    expect(screen.getAllByText('播放设备和本场固定录音已准备，现场收音未启用')).toHaveLength(1);

    // Every tablet holds the package, but a seat is still empty: the service would refuse the start.
    backend.snapshot = runtime('preparing', 4, { participants: [tablet('1', 's1'), tablet('2', null)] });
    await tick(backend);
    await waitFor(() => expect(start).toHaveTextContent('资源 2/2'));
    expect(start).toBeDisabled();
    expect(start).toHaveAccessibleDescription('待入座：管家');

    backend.snapshot = runtime('preparing', 5, { participants: [tablet('1', 's1'), tablet('2', 's2')] });
    await tick(backend);
    await waitFor(() => expect(start).toBeEnabled());
    expect(screen.queryByText(/待入座/)).toBeNull();
    expect(screen.getByText('本场资源已就绪，可以开始游戏。')).toBeInTheDocument();
    expect(screen.queryByText('正在准备本场资源，完成后点击开始游戏。')).toBeNull();

    backend.controlReply = async () => runtime('running', 6, { participants: [tablet('1', 's1'), tablet('2', 's2')] });
    await userEvent.click(start);
    expect(backend.calls).toContain('control start 5');
    expect((await screen.findAllByText('游戏进行中'))[0]).toBeInTheDocument();
    expect(screen.getByText('版本：v6')).toBeInTheDocument();
    // The link kept running across the change of layout.
    expect(backend.world.released).toBe(0);
    expect(screen.getByText('音频')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '暂停游戏' })).toBeEnabled();
  });

  it('keeps the newest snapshot when a control reply and a poll reply cross', async () => {
    const backend = sessionBackend(runtime('running', 5));
    await renderRoom(backend);
    expect(await screen.findByText('版本：v5')).toBeInTheDocument();

    const stalePoll = deferred<ReturnType<typeof runtime>>();
    backend.runtimeReply = () => stalePoll.promise;
    await tick(backend);
    backend.controlReply = async () => runtime('paused', 6);
    await userEvent.click(screen.getByRole('button', { name: '暂停游戏' }));
    expect(await screen.findByText('版本：v6')).toBeInTheDocument();
    await act(async () => stalePoll.resolve(runtime('running', 5)));
    expect(screen.getByText('版本：v6')).toBeInTheDocument();
    expect(screen.getByText('人工暂停')).toBeInTheDocument();

    expect(screen.getByText('0/2')).toBeInTheDocument();
    // An equal revision replaces the held snapshot.
    backend.runtimeReply = async () => runtime('paused', 6, { participants: [tablet('1', 's1')] });
    await tick(backend);
    expect(await screen.findByText('1/2')).toBeInTheDocument();
  });

  it('shows a failed runtime feed and disables the controls until the next good poll', async () => {
    const backend = sessionBackend(runtime('running', 5));
    await renderRoom(backend);
    const pause = await screen.findByRole('button', { name: '暂停游戏' });
    backend.runtimeReply = async () => {
      throw new TypeError('Load failed');
    };
    await tick(backend);
    expect(await screen.findByText('Error: 无法连接服务，请检查网络后重试')).toBeInTheDocument();
    expect(screen.getByText('连接中断')).toBeInTheDocument();
    expect(screen.getByText('未连接')).toBeInTheDocument();
    expect(pause).toBeDisabled();
    expect(screen.getByRole('button', { name: '结束并归档本局' })).toBeDisabled();

    backend.runtimeReply = async () => runtime('running', 5);
    await tick(backend);
    await waitFor(() => expect(screen.queryByText('Error: 无法连接服务，请检查网络后重试')).toBeNull());
    expect(pause).toBeEnabled();
  });

  it('returns to the no-session phase with "准备下一场" and releases the media', async () => {
    const backend = sessionBackend(runtime('stopped', 9));
    await renderRoom(backend);
    expect(await screen.findByText('本局已结束', { selector: 'p' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '结束并归档本局' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '准备下一场' }));
    expect(await screen.findByText('当前没有活跃场次，可以直接开始新游戏。')).toBeInTheDocument();
    expect(await screen.findByText('角色 2人')).toBeInTheDocument();
    expect(backend.calls.filter((c) => c.startsWith('latest'))).toHaveLength(1);
    await userEvent.click(prepareButton());
    await waitFor(() => expect(backend.prepareBodies).toHaveLength(1));
    expect(backend.prepareBodies[0].idempotencyKey).toBe('key-1');
  });

  it.each<[string, (reply: ReturnType<typeof deferred<ReturnType<typeof runtime>>>) => void]>([
    ['its snapshot', (reply) => reply.resolve(runtime('stopped', 10))],
    ['its failure', (reply) => reply.reject(new HttpRefusal(409, '场次版本已变化'))],
  ])('stays in the no-session phase when a stop reply brings %s after "准备下一场"', async (_name, answer) => {
    const backend = sessionBackend(runtime('running', 9));
    await renderRoom(backend);
    const stopReply = deferred<ReturnType<typeof runtime>>();
    backend.controlReply = () => stopReply.promise;
    await userEvent.click(await screen.findByRole('button', { name: '结束并归档本局' }));
    // Ending the game asks first.
    expect(backend.calls).not.toContain('control stop 9');
    await userEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: '结束并归档' }));
    expect(backend.calls).toContain('control stop 9');
    backend.snapshot = runtime('stopped', 10);
    await tick(backend);
    await userEvent.click(await screen.findByRole('button', { name: '准备下一场' }));
    expect(await screen.findByText('当前没有活跃场次，可以直接开始新游戏。')).toBeInTheDocument();

    await act(async () => answer(stopReply));
    await waitFor(() => expect(prepareButton()).toBeEnabled());
    expect(screen.getByText('当前没有活跃场次，可以直接开始新游戏。')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '准备下一场' })).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(backend.ticks).toHaveLength(0);
  });

  it('keeps the page when a runtime or control answer carries no session', async () => {
    const backend = sessionBackend(runtime('running', 5));
    await renderRoom(backend);
    expect(await screen.findByText('版本：v5')).toBeInTheDocument();

    backend.runtimeReply = async () => ({ session: null }) as unknown as ReturnType<typeof runtime>;
    await tick(backend);
    expect(await screen.findByText('Error: 运行状态缺少场次信息')).toBeInTheDocument();
    expect(screen.getByText('版本：v5')).toBeInTheDocument();
    backend.runtimeReply = async () => undefined as unknown as ReturnType<typeof runtime>;
    await tick(backend);
    expect(screen.getByText('Error: 运行状态缺少场次信息')).toBeInTheDocument();

    backend.runtimeReply = async () => runtime('running', 6);
    await tick(backend);
    await waitFor(() => expect(screen.queryByText('Error: 运行状态缺少场次信息')).toBeNull());
    backend.controlReply = async () => undefined as unknown as ReturnType<typeof runtime>;
    await userEvent.click(screen.getByRole('button', { name: '暂停游戏' }));
    await waitFor(() => expect(screen.getByRole('button', { name: '暂停游戏' })).toBeEnabled());
    expect(screen.getByText('版本：v6')).toBeInTheDocument();
  });

  it('frees the microphone box when the voice panel goes away in the middle of its preparation', async () => {
    const backend = sessionBackend(runtime('preparing', 1));
    await renderRoom(backend);
    // The link starts at once and waits for the host's preparation, which never answers.
    await waitFor(() => expect(screen.getByRole('checkbox', { name: '不使用麦克风' })).toBeDisabled());
    backend.snapshot = runtime('stopped', 2);
    await tick(backend);
    await userEvent.click(await screen.findByRole('button', { name: '准备下一场' }));
    expect(await screen.findByText('当前没有活跃场次，可以直接开始新游戏。')).toBeInTheDocument();
    expect(screen.getByRole('checkbox', { name: '不使用麦克风' })).toBeEnabled();
  });

  it('releases the media and the lease when the page is left', async () => {
    const backend = sessionBackend(runtime('preparing', 1));
    const { router } = await renderRoom(backend);
    await waitFor(() => expect(backend.world.operations('microphone')).toContain('claim'));
    await userEvent.click(screen.getByRole('link', { name: '返回' }));
    expect(await screen.findByText('房间列表')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/rooms');
    await waitFor(() => expect(backend.world.operations('microphone')).toContain('release'));
    expect(backend.world.released).toBe(1);
    expect(backend.ticks).toHaveLength(0);
  });
});

describe('the live layout', () => {
  it('shows players, phase, timers and the transcript from the snapshot', async () => {
    const backend = sessionBackend(
      runtime('paused', 2, {
        participants: [tablet('1', 's1'), tablet('2', null), tablet('3', null, false)],
        activities: [
          { activityId: 'a1', documentId: 'd1', status: 'open', remainingMs: 61_001 },
          { activityId: 'a2', documentId: 'd1', status: 'open', remainingMs: null },
        ],
        messages: [
          { messageId: 'm1', text: '欢迎来到庄园', audience: { public: true } },
          { messageId: 'm2', text: '只告诉你', audience: { public: false }, replyToEventId: 'e1' },
        ],
        questions: [
          {
            event: {
              eventId: 'e1',
              participantId: '1',
              receivedAt: '2026-03-04T16:07:09Z',
              type: 'private_chat',
              text: '我是谁',
            },
          },
          { event: { eventId: 'e2', participantId: '2', receivedAt: 'x', type: 'public_chat', text: '有人吗' } },
        ],
      }),
    );
    // The transcript draws the rows in view: its scroller gets a height, as in a browser.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    await renderRoom(backend);
    expect(await screen.findByRole('heading', { name: '一号房 · 庄园地图 / 庄园地图' })).toBeInTheDocument();
    expect(screen.getByText('2/2')).toBeInTheDocument();
    expect(screen.getByText('庄园地图 · 计时已冻结，剩余 01:02 · AI 根据实际完成情况推进')).toBeInTheDocument();
    expect(screen.getByText('从当前进度继续游戏')).toBeInTheDocument();
    // Audio is not ready until the host starts the link, so resuming waits for it.
    expect(screen.getByRole('button', { name: '立即恢复' })).toBeDisabled();
    expect(screen.getByRole('button', { name: '继续游戏' })).toBeDisabled();
    expect(screen.getByRole('button', { name: '结束并归档本局' })).toBeEnabled();

    const transcript = within(screen.getByRole('region', { name: '对话字幕' }));
    const bubbles = transcript.getAllByText(/欢迎来到庄园|只告诉你|我是谁|有人吗/).map((e) => e.textContent);
    expect(bubbles).toEqual(['欢迎来到庄园', '我是谁', '只告诉你', '有人吗']);
    expect(transcript.getByText('00:07:09 · 侦探 · 仅本人和主持可见')).toBeInTheDocument();
    expect(transcript.getByText('· 玩家2 · 全桌公聊', { exact: false })).toBeInTheDocument();
    expect(transcript.getByText('仅提问玩家与主持可见')).toBeInTheDocument();
  });
});
