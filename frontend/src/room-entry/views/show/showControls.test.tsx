// The live room's show controls and what goes with them on the page: resuming the broadcast
// with the session's microphone choice, the speakers at 0 %, now playing only while it plays,
// the playing line marked in the transcript, and the host's presses in the event log.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { renderRoom, sessionBackend, type RoomBackend } from '../../testing/fakeRoomServices';
import { runtime } from '../../testing/snapshots';

function band() {
  return within(screen.getByRole('region', { name: '演出控制' }));
}

async function resumeBroadcast() {
  await userEvent.click(await screen.findByRole('button', { name: '恢复播报' }));
  await waitFor(() => expect(screen.queryByRole('button', { name: '恢复播报' })).toBeNull());
}

/** Counts the links that opened the microphone. */
function countMicrophoneOpenings(backend: RoomBackend): () => number {
  let opened = 0;
  const open = backend.world.env.openMicrophone;
  backend.world.env.openMicrophone = () => {
    opened++;
    return open();
  };
  return () => opened;
}

async function liveRoom(backend: RoomBackend) {
  const shown = await renderRoom(backend);
  await screen.findByRole('region', { name: '演出控制' });
  return shown;
}

describe('show controls', () => {
  it('resume the broadcast of a running game with the microphone choice last made for the session', async () => {
    const backend = sessionBackend(runtime('running', 5));
    backend.world.prepare.resolve(backend.world.assets);
    const opened = countMicrophoneOpenings(backend);
    const first = await liveRoom(backend);
    await userEvent.click(await band().findByRole('button', { name: '开启收音' }));
    await resumeBroadcast();
    expect(await band().findByText('收音中')).toBeInTheDocument();
    first.unmount();

    // Entering the room again: the choice is the session's.
    await liveRoom(backend);
    expect(band().getByRole('button', { name: '关闭收音' })).toHaveAttribute('aria-pressed', 'true');
    await resumeBroadcast();
    expect(await band().findByText('收音中')).toBeInTheDocument();
    expect(opened()).toBe(2);
  });

  it('show 0 % as silent, and log the presses on the speakers', async () => {
    const backend = sessionBackend(runtime('running', 5));
    await liveRoom(backend);
    const speakers = () => band().getByRole('button', { name: /静音/ }).parentElement!;
    await waitFor(() => expect(speakers()).toHaveAttribute('data-silent', 'false'));
    act(() => backend.speakers.setLevel(0));
    await waitFor(() => expect(speakers()).toHaveAttribute('data-silent', 'true'));
    expect(speakers()).toHaveAttribute('data-muted', 'false');

    const slider = band().getByRole('slider', { name: '播报音量' });
    for (const value of ['20', '40', '60']) {
      await act(async () => {
        slider.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(slider, value);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      });
    }
    await userEvent.click(band().getByRole('button', { name: '静音' }));
    await userEvent.click(band().getByRole('button', { name: '取消静音' }));
    await userEvent.click(screen.getByRole('button', { name: '事件日志' }));
    const log = within(screen.getByRole('list', { name: '事件日志' }));
    expect(log.getAllByRole('listitem').map((item) => item.querySelector('span + span')?.textContent)).toEqual([
      '主持取消播报静音',
      '主持将播报静音',
      '主持将播报音量调到 60%',
    ]);
  });

  it('show now playing only while the link plays it, and mark the playing line in the transcript', async () => {
    const line = '请各位回到座位，我们继续。';
    const backend = sessionBackend(
      runtime('running', 5, { messages: [{ messageId: 'm1', text: line, audience: { public: true } }] }),
    );
    backend.world.prepare.resolve(backend.world.assets);
    backend.world.queue = [{ audioId: 'a1', status: 'playing', text: line }];
    // The transcript draws the rows that fit its view.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    await liveRoom(backend);
    const transcript = within(screen.getByRole('region', { name: '对话字幕' }));
    expect(screen.queryByRole('group', { name: '当前播报' })).toBeNull();
    expect(transcript.queryByText('▶ 正在播报')).toBeNull();

    await resumeBroadcast();
    const nowPlaying = await screen.findByRole('group', { name: '当前播报' });
    expect(nowPlaying).toHaveTextContent(line);
    expect(await transcript.findByText('▶ 正在播报')).toBeInTheDocument();

    // The host ends the link: nothing plays, whatever the last queue said.
    await userEvent.click(screen.getByRole('button', { name: /结束音频连接/ }));
    await waitFor(() => expect(screen.queryByRole('group', { name: '当前播报' })).toBeNull());
    expect(transcript.queryByText('▶ 正在播报')).toBeNull();
  });
});
