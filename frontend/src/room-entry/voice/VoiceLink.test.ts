import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { advance, cue, deferred, HttpRefusal, settle, VoiceWorld } from '../testing/fakeVoice';
import { ASSET } from '../testing/snapshots';
import type { SessionStatus } from '../types';

let world: VoiceWorld;

beforeEach(() => {
  vi.useFakeTimers();
  world = new VoiceWorld();
  world.messages = [
    { messageId: 'm1', text: '欢迎来到庄园', audioAsset: { assetId: ASSET } },
    { messageId: 'm2', text: '请各位入座' },
  ];
});

afterEach(() => {
  vi.useRealTimers();
});

/** A link of a running session whose media are prepared and whose first line plays. */
async function playingLink(firstCue = cue('v1', 'm1')) {
  world.status = 'running';
  world.cues = [firstCue];
  world.prepare.resolve(world.assets);
  const link = world.link();
  await link.start();
  await advance(800);
  expect(link.cue?.audioId).toBe(firstCue.audioId);
  return link;
}

describe('starting and preparing', () => {
  it('renews the lease and shows the queue while preparing, but claims nothing before the media are ready', async () => {
    world.cues = [cue('v1', 'm1')];
    world.queue = [{ audioId: 'v1', status: 'pending', text: '欢迎来到庄园' }];
    const link = world.link();
    const started = link.start();
    await advance(3_000);
    expect(world.operations('playback')).toEqual([]);
    expect(world.operations('microphone').length).toBeGreaterThanOrEqual(4);
    expect(world.queues.length).toBeGreaterThanOrEqual(3);
    expect(world.notices).toContain('正在校验并准备本机图片与录音缓存…');

    world.progressListener?.(3, 7);
    expect(world.notices.at(-1)).toBe('正在准备本场图片与录音 3 / 7');

    world.prepare.resolve(world.assets);
    await started;
    await settle();
    expect(world.notices).toContain('播放设备和本场固定录音已准备，现场收音未启用');
    expect(world.operations('playback')).toEqual(['claim']);
    expect(world.localReads).toEqual([`/desktop-media/${ASSET}`]);
    expect(world.audio?.playing).toBe(true);
    expect(world.notices.at(-1)).toBe('DM 正在播报公开话术');
    // The running count is the one notice of its own kind.
    expect(world.typedNotices.filter((n) => n.kind !== 'notice')).toEqual([
      { kind: 'progress', text: '正在准备本场图片与录音 3 / 7' },
    ]);
  });

  it('renews a playing cue with its position and reports the end of the line', async () => {
    const link = await playingLink(cue('v1', 'm1', 500));
    expect(world.audio?.currentTime).toBe(0.5);
    world.audio!.currentTime = 1.25;
    await advance(800);
    const renew = world.calls.find((c) => c.operation === 'renew');
    expect(renew?.body).toMatchObject({
      audioId: 'v1',
      audioLeaseToken: 'lease-v1',
      positionMs: 1250,
      leaseToken: 'tok-1',
    });

    world.audio!.currentTime = 4;
    world.audio!.onended?.();
    await settle();
    expect(world.calls.filter((c) => c.operation === 'finished').map((c) => c.body?.positionMs)).toEqual([4000]);
    // Without the microphone nothing is collected after the line.
    expect(world.notices.at(-1)).toBe('播报完成，现场收音未启用');
    expect(link.cue).toBeNull();
    expect(world.revoked).toEqual(['blob:1']);
    expect(world.audios[0].released).toBe(true);
  });

  it('sends the replay first when started to replay an item', async () => {
    world.prepare.resolve(world.assets);
    await world.link().start('v7');
    expect(world.calls.slice(0, 2).map((c) => `${c.kind}:${c.operation}`)).toEqual([
      'microphone:claim',
      'playback:replay',
    ]);
    expect(world.calls[1].body).toMatchObject({ audioId: 'v7', owner: world.owner });
  });

  it('gives back a lease granted after the link was stopped', async () => {
    const claim = deferred<{ dmToken: string; dmOwner: string; captureGeneration: number }>();
    world.microphone = (body) => (body.operation === 'claim' ? claim.promise : { dmToken: '', dmOwner: '' });
    const link = world.link();
    const started = link.start();
    await link.stop();
    claim.resolve({ dmToken: 'tok-9', dmOwner: world.owner, captureGeneration: 3 });
    await expect(started).rejects.toThrow('语音采集已取消');
    await settle();
    const release = world.calls.find((c) => c.operation === 'release');
    expect(release?.body).toMatchObject({ leaseToken: 'tok-9', owner: world.owner });
    expect(release?.signal).toBeUndefined();
    expect(world.operations('playback')).toEqual([]);
  });

  it('fails a refused first claim without stopping, and stops on a failed preparation', async () => {
    world.microphone = () => {
      throw new HttpRefusal(423, '租约被占用');
    };
    const first = world.link();
    await expect(first.start()).rejects.toThrow('租约被占用');
    expect(first.stopped).toBe(false);
    expect(world.released).toBe(0);

    world = new VoiceWorld();
    const second = world.link();
    const started = second.start();
    world.prepare.reject(new Error('locked session package changed'));
    await expect(started).rejects.toThrow('locked session package changed');
    expect(second.stopped).toBe(true);
    expect(world.released).toBe(1);
    expect(world.operations('microphone').at(-1)).toBe('release');
  });

  it('fails the start as cancelled when stopped while the host prepares the media', async () => {
    // Releasing the media cancels the host's preparation, which then fails with its own message.
    world.host.releaseSessionResources = async () => {
      world.released++;
      world.prepare.reject(new Error('preparation cancelled'));
    };
    const link = world.link();
    const started = link.start();
    await settle();
    expect(world.notices.at(-1)).toBe('正在校验并准备本机图片与录音缓存…');
    await link.stop();
    await expect(started).rejects.toThrow(/^语音准备已取消$/);
    expect(world.released).toBe(1);
  });
});

describe('pause and resume', () => {
  it('saves the position on pause, retries on resume and plays the item again from there', async () => {
    const link = await playingLink();
    const firstAudio = world.audio!;
    firstAudio.currentTime = 1.234;
    world.status = 'paused';
    await advance(800);
    expect(firstAudio.playing).toBe(false);
    const progress = world.calls.filter((c) => c.operation === 'progress');
    expect(progress.map((c) => c.body?.positionMs)).toEqual([1234]);
    expect(world.notices.at(-1)).toBe('场次已暂停，播放位置已保留');
    expect(link.pausedCue?.audioId).toBe('v1');

    await advance(2_000);
    expect(world.operations('playback').filter((op) => op === 'claim')).toHaveLength(1);

    world.status = 'running';
    world.cues = [cue('v1', 'm1', 1234)];
    await advance(800);
    const ops = world.operations('playback');
    expect(ops.slice(ops.indexOf('retry'))).toEqual(['retry', 'claim']);
    expect(world.calls.find((c) => c.operation === 'retry')?.body).toMatchObject({ audioId: 'v1' });
    expect(link.pausedCue).toBeNull();
    expect(world.audio).not.toBe(firstAudio);
    expect(world.audio?.currentTime).toBe(1.234);
  });

  it('stops in the same poll when the session was stopped under a playing line', async () => {
    const link = await playingLink();
    world.status = 'stopped';
    await advance(800);
    expect(world.notices.slice(-2)).toEqual(['场次已暂停，播放位置已保留', '本场已结束，采集和播放已停止']);
    expect(link.stopped).toBe(true);
    expect(world.closed).toBe(1);
    expect(world.released).toBe(1);
  });
});

describe('stop', () => {
  it('reports the playing line and gives the lease back even though other requests were cancelled', async () => {
    const link = await playingLink();
    world.audio!.currentTime = 2;
    const hung = deferred<never>();
    world.microphone = (body, signal) => {
      if (body.operation !== 'claim') return { dmToken: 'tok-1', dmOwner: world.owner };
      signal?.addEventListener('abort', () => hung.reject(new DOMException('aborted', 'AbortError')));
      return hung.promise;
    };
    await advance(800);
    const inFlight = world.calls.at(-1)!;
    expect(inFlight.operation).toBe('claim');

    await link.stop();
    await link.stop();
    expect(inFlight.signal?.aborted).toBe(true);
    const tail = world.calls.slice(-3);
    expect(tail.map((c) => `${c.kind}:${c.operation}`)).toEqual([
      'playback:progress',
      'playback:failed',
      'microphone:release',
    ]);
    expect(tail.map((c) => c.signal)).toEqual([undefined, undefined, undefined]);
    expect(tail[0].body).toMatchObject({ audioId: 'v1', audioLeaseToken: 'lease-v1', positionMs: 2000 });
    expect(tail[1].body).toEqual({
      operation: 'failed',
      owner: world.owner,
      leaseToken: 'tok-1',
      captureGeneration: 1,
      audioId: 'v1',
      audioLeaseToken: 'lease-v1',
    });
    expect(world.released).toBe(1);
    expect(world.closed).toBe(1);
    expect(world.audio?.playing).toBe(false);
    await advance(3_000);
    expect(world.calls.slice(-3)).toEqual(tail);
  });

  it('ends after 40 s of a poll without answer', async () => {
    world.prepare.resolve(world.assets);
    world.status = 'running';
    const link = world.link();
    await link.start();
    world.microphone = (_body, signal) =>
      new Promise((_resolve, reject) => signal?.addEventListener('abort', () => reject(new Error('aborted'))));
    await advance(800);
    await advance(39_000, 1_000);
    expect(link.stopped).toBe(false);
    await advance(1_000);
    expect(world.notices.at(-1)).toBe('DM 连接超时，采集与播放已停止');
    expect(link.stopped).toBe(true);
    expect(world.released).toBe(1);
  });
});

describe('a refusal with 409 while playing', () => {
  it.each<[string, SessionStatus, string | null, boolean, string]>([
    ['paused under the link, lease still ours', 'paused', null, false, '场次已暂停，播放位置已保留'],
    ['paused, but the lease moved to another console', 'paused', 'someone-else', true, 'Error: 冲突'],
    ['stopped under the link', 'stopped', null, true, '本场已结束，采集和播放已停止'],
    ['running again, but the lease moved to another console', 'running', 'someone-else', true, 'Error: 冲突'],
  ])('%s', async (_name, runtimeStatus, otherOwner, stops, notice) => {
    const link = await playingLink();
    world.audio!.currentTime = 0.8;
    world.runtimeStatus = () => runtimeStatus;
    world.microphone = (body) => ({
      ...world.lease,
      dmOwner: body.operation === 'state' && otherOwner ? otherOwner : world.owner,
    });
    world.playbackHandler = (body) => {
      if (body.operation === 'renew') throw new HttpRefusal(409);
      return null;
    };
    await advance(800);
    expect(world.operations('runtime')).toHaveLength(1);
    expect(world.notices).toContain(notice);
    expect(link.stopped).toBe(stops);
    if (!stops) {
      expect(link.pausedCue?.audioId).toBe('v1');
      expect(world.calls.find((c) => c.operation === 'progress')?.body?.positionMs).toBe(800);
      expect(world.audio?.playing).toBe(false);
    }
  });

  it('carries on from the saved position when a pause and a resume fell between two polls', async () => {
    const link = await playingLink();
    const interrupted = world.audio!;
    interrupted.currentTime = 0.9;
    world.runtimeStatus = () => 'running';
    world.playbackHandler = (body) => {
      if (body.operation === 'renew') throw new HttpRefusal(409, '播报租约已失效');
      if (body.operation === 'claim') return world.cues.shift() ?? null;
      return null;
    };
    world.cues = [cue('v1', 'm1', 900)];
    await advance(800);
    expect(world.operations('runtime')).toHaveLength(1);
    expect(link.stopped).toBe(false);
    expect(world.notices.some((n) => n.startsWith('Error:'))).toBe(false);
    expect(interrupted.playing).toBe(false);
    const ops = world.operations('playback');
    expect(ops.slice(ops.indexOf('renew'))).toEqual(['renew', 'progress', 'retry']);
    expect(world.calls.find((c) => c.operation === 'progress')?.body).toMatchObject({
      audioId: 'v1',
      audioLeaseToken: 'lease-v1',
      positionMs: 900,
    });

    await advance(800);
    expect(world.operations('playback').at(-1)).toBe('claim');
    expect(link.cue?.audioId).toBe('v1');
    expect(world.audio).not.toBe(interrupted);
    expect(world.audio?.currentTime).toBe(0.9);
    expect(world.audio?.playing).toBe(true);
  });

  it('does not consult the runtime for other refusals', async () => {
    const link = await playingLink();
    world.playbackHandler = (body) => {
      if (body.operation === 'renew') throw new HttpRefusal(500, '服务繁忙');
      return null;
    };
    await advance(800);
    expect(world.operations('runtime')).toHaveLength(0);
    expect(world.notices.at(-1)).toBe('Error: 服务繁忙');
    expect(link.stopped).toBe(true);
  });
});

describe('completed sessions', () => {
  it('keep playing until no item is left to play, then stop', async () => {
    world.queue = [
      { audioId: 'v1', status: 'playing', text: '尾声' },
      { audioId: 'v0', status: 'failed', text: '旧的' },
    ];
    const link = await playingLink();
    world.status = 'completed';
    await advance(2_000);
    expect(link.stopped).toBe(false);
    world.audio!.onended?.();
    world.queue = [
      { audioId: 'v1', status: 'finished', text: '尾声' },
      { audioId: 'v0', status: 'cancelled', text: '旧的' },
    ];
    await advance(800);
    expect(world.notices.at(-1)).toBe('本场已结束，采集和播放已停止');
    expect(link.stopped).toBe(true);
  });
});

describe('where a line is played from', () => {
  it.each<[string, () => void, string[], string]>([
    [
      'a message no longer in the snapshot comes from the service',
      () => (world.messages = []),
      ['audio'],
      'DM 正在播报公开话术',
    ],
    [
      'a fixed recording missing from the prepared table fails the item',
      () => (world.assets = {}),
      [],
      '播报失败，请处理后继续播报',
    ],
    [
      'an unreadable local recording fails the item',
      () => (world.assets = { [ASSET]: '/desktop-media/missing' }),
      [],
      '播报失败，请处理后继续播报',
    ],
  ])('%s', async (_name, arrange, uploads, lastNotice) => {
    arrange();
    await playingLink().catch(() => undefined);
    await settle();
    expect(world.calls.filter((c) => c.kind === 'audio').map((c) => c.kind)).toEqual(uploads);
    expect(world.notices.at(-1)).toBe(lastNotice);
    if (uploads.length) expect(world.calls.find((c) => c.kind === 'audio')?.body?.operation).toBe('state');
  });

  it('names the failure before reporting it', async () => {
    world.assets = {};
    world.status = 'running';
    world.cues = [cue('v1', 'm1')];
    world.prepare.resolve(world.assets);
    await world.link().start();
    await advance(800);
    expect(world.notices.slice(-2)).toEqual(['Error: 固定录音尚未准备，不能开始播放', '播报失败，请处理后继续播报']);
    expect(world.operations('playback')).toEqual(['claim', 'failed']);
  });
});
