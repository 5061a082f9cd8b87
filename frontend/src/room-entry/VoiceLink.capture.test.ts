import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { advance, cue, deferred, settle, VoiceWorld } from './testing/fakeVoice';
import type { VoiceLink } from './VoiceLink';

const FRAME = 128; // 8 ms at 16 kHz

let world: VoiceWorld;

beforeEach(() => {
  vi.useFakeTimers();
  world = new VoiceWorld();
  world.status = 'running';
  world.messages = [{ messageId: 'm2', text: '请各位入座' }];
  world.prepare.resolve(world.assets);
});

afterEach(() => {
  vi.useRealTimers();
});

/** Delivers `seconds` of microphone blocks at a constant level, in real time. */
async function hear(seconds: number, level: number): Promise<void> {
  const frames = Math.round((seconds * 16_000) / FRAME);
  for (let i = 0; i < frames; i++) {
    world.frameSink?.(new Float32Array(FRAME).fill(level));
    await vi.advanceTimersByTimeAsync(8);
  }
}

async function listeningLink(): Promise<VoiceLink> {
  const link = world.link(true);
  await link.start();
  expect(world.notices).toContain('正在申请现场麦克风权限…');
  expect(world.notices.at(-1)).toBe('现场收音、播放设备和本场固定录音已准备');
  return link;
}

const uploads = () => world.calls.filter((c) => c.kind === 'transcribe');

describe('live capture', () => {
  it('files a short utterance as voice input once one second of quiet follows it', async () => {
    world.transcripts = ['我选侦探'];
    const link = await listeningLink();
    await hear(1, 0);
    await hear(0.3, 0.05);
    await hear(0.9, 0);
    expect(uploads()).toHaveLength(0);
    await hear(0.2, 0);
    await settle();
    expect(uploads()).toHaveLength(1);
    expect(world.lastUploadBytes / 2).toBeLessThanOrEqual(8_000 + 4_800 + 16_000 + FRAME);
    const input = world.calls.find((c) => c.kind === 'input');
    expect(input?.body).toMatchObject({
      operation: 'state',
      owner: link.owner,
      leaseToken: 'tok-1',
      captureGeneration: 1,
      text: '我选侦探',
    });
    expect(input?.body?.idempotencyKey).toMatch(/^uuid-/);
    expect(world.notices.at(-1)).toBe('现场语音已保存：我选侦探');
  });

  it('paces the lease renewal by audio frames instead of a timer', async () => {
    await listeningLink();
    await settle();
    const before = world.operations('microphone').length;
    await advance(3_000);
    expect(world.operations('microphone').length).toBe(before);
    await hear(2, 0);
    expect(world.operations('microphone').length).toBeGreaterThanOrEqual(before + 2);
  });

  it('files nothing for an empty transcript, and nothing while the session is not running', async () => {
    world.transcripts = ['  '];
    await listeningLink();
    await hear(0.3, 0.05);
    await hear(1.2, 0);
    await settle();
    expect(uploads()).toHaveLength(1);
    expect(world.calls.filter((c) => c.kind === 'input')).toHaveLength(0);

    world.status = 'paused';
    await hear(0.3, 0.05);
    await hear(1.2, 0);
    world.status = 'preparing';
    await hear(0.3, 0.05);
    await hear(1.2, 0);
    expect(uploads()).toHaveLength(1);
  });

  it('throws the partial utterance away when a cue is claimed', async () => {
    const link = await listeningLink();
    await hear(0.8, 0); // lease renewed, nothing due yet
    await hear(0.2, 0.05);
    world.cues = [cue('v2', 'm2')];
    await hear(1, 0.05); // the next poll claims the cue mid-utterance
    expect(link.cue?.audioId).toBe('v2');
    await hear(0.3, 0.05); // the room hears the console's own line
    await hear(1.2, 0);
    expect(link.cue?.audioId).toBe('v2');
    expect(world.tracks[0].enabled).toBe(false);
    world.audio?.onended?.();
    await hear(1.5, 0);
    await settle();
    expect(link.cue).toBeNull();
    expect(uploads()).toHaveLength(0);
  });

  it('throws the partial utterance away when the capture generation changes', async () => {
    await listeningLink();
    await hear(0.3, 0.05);
    world.lease = { ...world.lease, captureGeneration: 2 };
    await hear(1.5, 0);
    await settle();
    expect(uploads()).toHaveLength(0);
    await hear(0.3, 0.05);
    await hear(1.2, 0);
    await settle();
    expect(uploads().map((c) => c.body?.captureGeneration)).toEqual([2]);
  });

  it('stops the link when a fourth utterance is cut while three are still processing', async () => {
    const transcription = deferred<Response>();
    world.api.uploadVoiceData = async (_id, kind, _body, lease) => {
      world.calls.push({ kind, body: { ...lease } });
      return transcription.promise;
    };
    const link = await listeningLink();
    for (let i = 0; i < 3; i++) {
      await hear(0.3, 0.05);
      await hear(1.1, 0);
    }
    expect(link.stopped).toBe(false);
    expect(link.queuedSegments).toBe(3);
    await hear(0.3, 0.05);
    await hear(1.1, 0);
    expect(world.notices).toContain('语音处理积压，采集已停止，请重新开启');
    expect(link.stopped).toBe(true);
    expect(world.tracks[0].stopped).toBe(true);
    expect(world.captureClosed).toBe(1);
    expect(uploads()).toHaveLength(1);
  });
});
