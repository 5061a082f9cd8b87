// A page of the console goes away in the middle of a session (crash, closed window, reload) and a
// new one, with the same local storage, runs the next voice link of that session.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { advance, cue, HttpRefusal, runningWorld, say, settle, type VoiceWorld } from '../testing/fakeVoice';
import type { SessionStatus } from '../types';
import { VOICE_SESSIONS_KEY, VoiceSessionMemory, type KeptStorage } from './voiceSessionMemory';

afterEach(() => vi.useRealTimers());

function storage(): KeptStorage & { values: Map<string, string> } {
  const values = new Map<string, string>();
  return { values, getItem: (key) => values.get(key) ?? null, setItem: (key, value) => void values.set(key, value) };
}

/** A new page run: a new service log, the same storage. */
function page(kept: KeptStorage, status: SessionStatus = 'running') {
  const world = runningWorld();
  world.status = status;
  world.messages = [{ messageId: 'm1', text: '请各位入座' }];
  return { world, panel: world.panel(false, { storage: kept }) };
}

function playbackBodies(world: VoiceWorld) {
  return world.calls
    .filter((call) => call.kind === 'playback')
    .map(({ body }) => ({ operation: body?.operation, audioId: body?.audioId, positionMs: body?.positionMs }));
}

describe('the next page of a session', () => {
  it('renews the same lease and brings the interrupted line back from its saved position, once', async () => {
    const kept = storage();
    const first = page(kept);
    first.world.cues = [cue('v1', 'm1')];
    await first.panel.start();
    await advance(800);
    first.world.audio!.currentTime = 2.35;
    await advance(800);
    expect(playbackBodies(first.world).at(-1)).toEqual({ operation: 'renew', audioId: 'v1', positionMs: 2350 });
    const owner = first.world.calls[0].body?.owner;
    // The page goes away without stopping anything.

    const next = page(kept);
    next.world.cues = [cue('v1', 'm1', 2350)];
    await next.panel.start();
    await advance(800);
    expect(next.world.calls[0]).toMatchObject({ kind: 'microphone', operation: 'claim', body: { owner } });
    // Handed back without a position: the service keeps the one its last renewal carried.
    expect(playbackBodies(next.world).slice(0, 3)).toEqual([
      { operation: 'failed', audioId: 'v1', positionMs: undefined },
      { operation: 'retry', audioId: 'v1', positionMs: undefined },
      { operation: 'claim', audioId: undefined, positionMs: undefined },
    ]);
    expect(next.world.audio?.currentTime).toBe(2.35);
    next.world.audio!.currentTime = 4;
    next.world.audio!.onended?.();
    await settle();
    expect(new VoiceSessionMemory(kept, 9).cue()).toBeNull();

    // Another session gets an owner of its own.
    expect(new VoiceSessionMemory(kept, 10).owner(() => 'fresh')).toBe('fresh');
    next.panel.dispose();
  });

  it('holds a line left while the session is paused until it runs again', async () => {
    const kept = storage();
    new VoiceSessionMemory(kept, 9).saveCue(cue('v1', 'm1'), 1200);
    const next = page(kept, 'paused');
    const refuseWhilePaused = (body: Record<string, unknown>) => {
      if (body.operation === 'retry' && next.world.status === 'paused') throw new HttpRefusal(409, '场次已暂停');
      return body.operation === 'claim' ? (next.world.cues.shift() ?? null) : null;
    };
    next.world.playbackHandler = refuseWhilePaused;
    await next.panel.start();
    await advance(2_000);
    expect(next.world.operations('playback')).toEqual(['failed', 'retry']);
    expect(next.panel.state.active).toBe(true);

    next.world.status = 'running';
    next.world.cues = [cue('v1', 'm1', 1200)];
    await advance(1_500);
    expect(next.world.operations('playback').slice(2, 4)).toEqual(['retry', 'claim']);
    expect(next.world.audio?.currentTime).toBe(1.2);
    next.panel.dispose();
  });

  it('asks again for a line an earlier page left playing without a record of it, once its lease ran out', async () => {
    const kept = storage();
    new VoiceSessionMemory(kept, 9).setCollectAudio(false);
    const next = page(kept);
    next.world.queue = [{ audioId: 'v1', status: 'playing', text: '请各位入座' }];
    let leaseRunsOut = 2;
    next.world.playbackHandler = (body) => {
      if (body.operation === 'retry') {
        if (leaseRunsOut-- > 0) throw new HttpRefusal(409, '该播报当前不能继续');
        next.world.queue = [{ audioId: 'v1', status: 'pending', text: '请各位入座' }];
        next.world.cues = [cue('v1', 'm1', 5100)];
      }
      return body.operation === 'claim' ? (next.world.cues.shift() ?? null) : null;
    };
    await next.panel.resume();
    await advance(3_000);
    expect(next.world.operations('playback').filter((op) => op === 'retry')).toHaveLength(3);
    expect(next.world.audio?.currentTime).toBe(5.1);
    expect(next.panel.state.active).toBe(true);
    // A link the host starts himself leaves such lines to him ("继续音频").
    const other = page(storage());
    other.world.queue = [{ audioId: 'v1', status: 'interrupted', text: '请各位入座' }];
    await other.panel.start();
    await advance(2_000);
    expect(other.world.operations('playback')).not.toContain('retry');
    next.panel.dispose();
    other.panel.dispose();
  });

  it('leaves the release of the shared lease to the newer link when an older one stops after it', async () => {
    const kept = storage();
    const { world } = page(kept);
    const memory = () => new VoiceSessionMemory(kept, 9);
    const older = world.link(false, { memory: memory() });
    await older.start();
    const newer = world.link(false, { memory: memory() });
    expect(newer.owner).toBe(older.owner);
    await newer.start();
    await older.stop();
    expect(world.operations('microphone')).not.toContain('release');
    await newer.stop();
    expect(world.operations('microphone').filter((op) => op === 'release')).toHaveLength(1);
  });

  it('files the inputs an earlier page could not, under their own keys and the lease held now', async () => {
    const kept = storage();
    const first = page(kept);
    first.world.api.postVoiceInput = async () => {
      throw new HttpRefusal(503, '服务暂时不可用');
    };
    await first.panel.start(undefined, true);
    await say(first.world, '我选侦探');
    const [waiting] = new VoiceSessionMemory(kept, 9).inputs();
    expect(waiting).toMatchObject({ text: '我选侦探' });

    const next = page(kept);
    next.world.lease = { ...next.world.lease, dmToken: 'tok-2', captureGeneration: 4 };
    expect(next.panel.state.unsent).toEqual([waiting]);
    await next.panel.start();
    await advance(800);
    const inputs = next.world.calls.filter((call) => call.kind === 'input');
    expect(inputs.map((call) => call.body)).toEqual([
      expect.objectContaining({
        idempotencyKey: waiting.key,
        text: '我选侦探',
        leaseToken: 'tok-2',
        captureGeneration: 4,
      }),
    ]);
    expect(next.panel.state.unsent).toEqual([]);
    expect(new VoiceSessionMemory(kept, 9).inputs()).toEqual([]);
    next.panel.dispose();
  });

  it.each([
    ['stops for the host', () => undefined, 1],
    ['ends with the session', (world: VoiceWorld) => (world.status = 'stopped'), 0],
  ])('keeps the inputs it could not file when it %s only while the session goes on', async (_, end, keptAfter) => {
    const kept = storage();
    const { world, panel } = page(kept);
    world.api.postVoiceInput = async () => {
      throw new HttpRefusal(503, '服务暂时不可用');
    };
    await panel.start(undefined, true);
    await say(world, '我选侦探');
    end(world);
    await advance(800);
    if (panel.state.active) await panel.stop();
    // Shown either way, never dropped without a word.
    expect(panel.state.unsent.map((input) => input.text)).toEqual(['我选侦探']);
    expect(new VoiceSessionMemory(kept, 9).inputs()).toHaveLength(keptAfter);
    expect(kept.values.has(VOICE_SESSIONS_KEY)).toBe(true);
  });

  it('starts a resumed link with the microphone choice last made for the session', async () => {
    const kept = storage();
    new VoiceSessionMemory(kept, 9).setCollectAudio(true);
    const next = page(kept);
    const chosen: boolean[] = [];
    const panel = next.world.panel(false, { storage: kept, collectAudioChosen: (on) => chosen.push(on) });
    await panel.resume();
    expect(chosen).toEqual([true]);
    expect(panel.link?.collectAudio).toBe(true);
    expect(next.world.frameSink).not.toBeNull();
    panel.dispose();
  });
});

describe('the kept records of sessions', () => {
  it('reads damaged storage as empty and drops old records, never one with inputs waiting', () => {
    const kept = storage();
    kept.setItem(VOICE_SESSIONS_KEY, '{not json');
    let clock = 0;
    const memoryOf = (id: number) => new VoiceSessionMemory(kept, id, () => ++clock);
    expect(memoryOf(1).inputs()).toEqual([]);
    memoryOf(1).addInput({ key: 'k1', text: '还在等' });
    for (let id = 2; id <= 25; id++) memoryOf(id).owner(() => `owner-${id}`);
    const ids = Object.keys(JSON.parse(kept.getItem(VOICE_SESSIONS_KEY)!));
    expect(ids).toHaveLength(20);
    expect(ids).toContain('1');
    expect(ids).toContain('25');
    expect(ids).not.toContain('2');
  });
});
