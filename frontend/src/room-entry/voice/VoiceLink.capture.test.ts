import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  advance,
  cue,
  deferred,
  FRAME,
  hear as hearIn,
  HttpRefusal,
  runningWorld,
  say as sayIn,
  settle,
} from '../testing/fakeVoice';
import type { VoiceWorld } from '../testing/fakeVoice';
import type { VoiceLink } from './VoiceLink';

let world: VoiceWorld;

beforeEach(() => {
  world = runningWorld();
  world.messages = [{ messageId: 'm2', text: '请各位入座' }];
});

afterEach(() => {
  vi.useRealTimers();
});

const hear = (seconds: number, level: number) => hearIn(world, seconds, level);

async function listeningLink(): Promise<VoiceLink> {
  const link = world.link(true);
  await link.start();
  expect(world.notices).toContain('正在申请现场麦克风权限…');
  expect(world.notices.at(-1)).toBe('现场收音、播放设备和本场固定录音已准备');
  return link;
}

const uploads = () => world.uploads();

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

  it('keeps renewing and playing on its own timer when microphone blocks stop, and says so', async () => {
    const stalls: boolean[] = [];
    const link = world.link(true, { captureStalled: (stalled) => stalls.push(stalled) });
    await link.start();
    await hear(1, 0);
    const before = world.operations('microphone').length;
    world.cues = [cue('v2', 'm2')];
    await advance(2_900);
    expect(world.operations('microphone').length).toBeGreaterThanOrEqual(before + 3);
    expect(link.cue?.audioId).toBe('v2');
    expect(stalls).toEqual([]);
    await advance(1_500);
    expect(stalls).toEqual([true]);
    world.audio?.onended?.();
    await advance(1_500);
    expect(world.operations('playback')).toContain('finished');
    expect(link.stopped).toBe(false);
    await hear(0.1, 0);
    expect(stalls).toEqual([true, false]);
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
    expect(world.notices).toContain('播报完成，DM 持续采集中');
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

  it.each<[string, () => void]>([
    ['the session completed', () => (world.status = 'completed')],
    ['the floor changed', () => (world.lease = { ...world.lease, captureGeneration: 2 })],
  ])('sends no utterance still waiting once %s, and says nothing of it', async (_name, change) => {
    const first = deferred<Response>();
    const upload = world.api.uploadVoiceData;
    let held = true;
    world.api.uploadVoiceData = (id, kind, body, lease, signal) => {
      if (kind !== 'transcribe' || !held) return upload(id, kind, body, lease, signal);
      held = false;
      world.calls.push({ kind, body: { ...lease } });
      return first.promise;
    };
    const link = await listeningLink();
    await hear(0.3, 0.05);
    await hear(1.1, 0);
    await hear(0.3, 0.05);
    await hear(1.1, 0);
    expect(uploads()).toHaveLength(1);
    expect(link.queuedSegments).toBe(2);
    const notices = world.notices.length;
    change();
    await advance(1_100); // the next renewal brings the lease as it is now
    first.resolve(new Response(JSON.stringify({ data: { text: '' } })));
    await settle();
    expect(uploads()).toHaveLength(1);
    expect(link.queuedSegments).toBe(0);
    expect(world.notices.slice(notices).filter((n) => n.startsWith('Error:'))).toEqual([]);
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

describe('filing what was said', () => {
  const say = (text: string) => sayIn(world, text);
  const inputs = () => world.calls.filter((c) => c.kind === 'input');

  it('retries a failed filing with the same key and shows how many inputs wait', async () => {
    const waiting: number[] = [];
    let refusals = 1;
    world.api.postVoiceInput = async (_id, lease, idempotencyKey, text) => {
      world.calls.push({ kind: 'input', body: { ...lease, idempotencyKey, text } });
      if (refusals-- > 0) throw new HttpRefusal(503, '服务暂时不可用');
      return null;
    };
    const link = world.link(true, { inputsWaiting: (count) => waiting.push(count) });
    await link.start();
    await say('我选侦探');
    expect(inputs()).toHaveLength(1);
    expect(world.notices.at(-1)).toBe('Error: 服务暂时不可用');
    expect(waiting.at(-1)).toBe(1);
    await advance(1_100);
    expect(inputs()).toHaveLength(2);
    expect(new Set(inputs().map((c) => c.body?.idempotencyKey)).size).toBe(1);
    expect(inputs()[1].body).toMatchObject({ text: '我选侦探', leaseToken: 'tok-1', captureGeneration: 1 });
    expect(waiting.at(-1)).toBe(0);
    expect(world.notices.at(-1)).toBe('现场语音已保存：我选侦探');
  });

  it('keeps retrying for over a minute in the order spoken, and hands back what was never filed', async () => {
    const unsent: { key: string; text: string }[][] = [];
    world.api.postVoiceInput = async (_id, lease, idempotencyKey, text) => {
      world.calls.push({ kind: 'input', body: { ...lease, idempotencyKey, text } });
      throw new TypeError('Failed to fetch');
    };
    const link = world.link(true, { unsent: (list) => unsent.push(list) });
    await link.start();
    await say('第一句');
    await say('第二句');
    await advance(65_000, 500);
    const texts = inputs().map((c) => c.body?.text);
    expect(new Set(texts)).toEqual(new Set(['第一句']));
    expect(texts.length).toBeGreaterThanOrEqual(8);
    expect(new Set(inputs().map((c) => c.body?.idempotencyKey)).size).toBe(1);
    expect(link.stopped).toBe(false);
    expect(link.queuedSegments).toBe(0);

    await link.stop();
    expect(unsent).toEqual([
      [
        { key: inputs()[0].body?.idempotencyKey, text: '第一句' },
        { key: expect.stringMatching(/^uuid-/), text: '第二句' },
      ],
    ]);
    const after = inputs().length;
    await advance(20_000, 1_000);
    expect(inputs()).toHaveLength(after);
  });

  it.each<[string, 'transcribe' | 'input', number, string]>([
    ['a transcription upload', 'transcribe', 30_000, 'Error: 语音上传超时'],
    ['a filing', 'input', 15_000, 'Error: 语音输入提交超时'],
  ])('gives up waiting for %s after its time limit', async (_name, hangs, limitMs, notice) => {
    const hang = (signal?: AbortSignal) =>
      new Promise<never>((_resolve, reject) =>
        signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    const upload = world.api.uploadVoiceData;
    world.api.uploadVoiceData = (id, kind, body, lease, signal) =>
      kind === hangs ? hang(signal) : upload(id, kind, body, lease, signal);
    const file = world.api.postVoiceInput;
    world.api.postVoiceInput = (id, lease, key, text, signal) =>
      hangs === 'input' ? hang(signal) : file(id, lease, key, text, signal);
    const link = world.link(true);
    await link.start();
    world.transcripts.push('我选侦探');
    await hear(0.3, 0.05);
    await hear(1.1, 0);
    await advance(limitMs - 1_500, 500);
    expect(world.notices).not.toContain(notice);
    await advance(2_000, 500);
    expect(world.notices).toContain(notice);
    expect(link.queuedSegments).toBe(0);
    expect(link.stopped).toBe(false);
  });
});
