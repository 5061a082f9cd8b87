import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  claimLease,
  control,
  eachTestRunningSession,
  leaseHeaders,
  readySession,
  runtime,
  type TestLease,
  type TestService,
} from './helpers.js';
import { sha256Hex } from '../src/media/hash.js';

describe('playback queue', () => {
  let service: TestService;
  let id: number;
  let lease: TestLease;
  eachTestRunningSession((fixture) => ({ service, id, lease } = fixture));

  const playback = (operation: string, extra: Record<string, unknown> = {}) =>
    service.api('POST', `/admin/game-sessions/${id}/voice/playback`, {
      operation,
      ...lease,
      ...extra,
    });
  /** A report on a claimed item under its lease, with the position played. */
  const report = (
    operation: string,
    item: { audioId: string; leaseToken: string },
    positionMs: number,
  ) => playback(operation, { audioId: item.audioId, audioLeaseToken: item.leaseToken, positionMs });
  const queue = async () =>
    (await service.api('GET', `/admin/game-sessions/${id}/voice/queue`)).data;
  const statusOf = async (audioId: string) =>
    (await queue()).find((i: { audioId: string }) => i.audioId === audioId).status;
  const audio = (cue: { audioId: string; leaseToken: string }) =>
    service.call(
      'POST',
      `/admin/game-sessions/${id}/voice/audio`,
      { operation: 'state', ...lease, audioId: cue.audioId, audioLeaseToken: cue.leaseToken },
      { authorization: `Bearer ${service.token}`, ...leaseHeaders(lease) },
    );

  it('queues the public lines in order and plays one item at a time', async () => {
    const items = await queue();
    const snapshot = await runtime(service, id);
    const publicLines = snapshot.messages.filter(
      (m: { audience: { public: boolean } }) => m.audience.public,
    );
    assert.deepEqual(
      items.map((i: { messageId: string }) => i.messageId),
      publicLines.map((m: { messageId: string }) => m.messageId),
    );
    assert.ok(items.every((i: { status: string }) => i.status === 'pending'));

    const cue = (await playback('claim')).data;
    assert.deepEqual(
      [cue.audioId, cue.messageId, cue.positionMs],
      [items[0].audioId, items[0].messageId, 0],
    );
    assert.equal((await playback('claim')).data, null, 'nothing else while an item plays');
    const state = await service.api('POST', `/admin/game-sessions/${id}/voice/microphone`, {
      operation: 'state',
      ...lease,
    });
    assert.equal(state.data.playing, true);

    assert.equal((await report('finished', cue, 3000)).status, 200);
    const next = (await playback('claim')).data;
    assert.equal(next.audioId, items[1].audioId);
    const forged = await playback('finished', {
      audioId: next.audioId,
      audioLeaseToken: 'forged',
      positionMs: 1,
    });
    assert.equal(forged.status, 409);
  });

  it('saves the position across a pause and offers the item again after retry', async () => {
    const cue = (await playback('claim')).data;
    assert.equal((await report('renew', cue, 800)).status, 200);

    await control(service, id, 'pause');
    assert.equal(await statusOf(cue.audioId), 'interrupted');
    const renew = await report('renew', cue, 1200);
    assert.equal(renew.status, 409, 'a renew that arrives after the pause is refused');
    assert.equal((await audio(cue)).statusCode, 409);
    assert.equal((await playback('claim')).status, 409);
    assert.equal(
      (await playback('retry', { audioId: cue.audioId })).status,
      409,
      'no retry while paused',
    );
    const progress = await report('progress', cue, 1450);
    assert.equal(progress.status, 200, 'the position is still saved while paused');

    await control(service, id, 'resume');
    assert.equal((await playback('retry', { audioId: cue.audioId })).status, 200);
    const again = (await playback('claim')).data;
    assert.deepEqual([again.audioId, again.positionMs], [cue.audioId, 1450]);
    assert.notEqual(again.leaseToken, cue.leaseToken);
    const old = await report('renew', cue, 1500);
    assert.equal(old.status, 409, 'the lease of the first attempt is gone');
  });

  it('retries a failed item from its position, replays a finished one from the start, and cancels', async () => {
    const first = (await playback('claim')).data;
    await report('failed', first, 700);
    assert.equal(await statusOf(first.audioId), 'failed');
    await playback('retry', { audioId: first.audioId });
    const retried = (await playback('claim')).data;
    assert.deepEqual([retried.audioId, retried.positionMs], [first.audioId, 700]);
    await report('finished', retried, 3200);
    assert.equal(
      (await playback('retry', { audioId: first.audioId })).status,
      409,
      'a finished item is replayed, not retried',
    );

    await playback('replay', { audioId: first.audioId });
    const replayed = (await playback('claim')).data;
    assert.deepEqual([replayed.audioId, replayed.positionMs], [first.audioId, 0]);
    await playback('cancel', { audioId: replayed.audioId });
    assert.equal(await statusOf(replayed.audioId), 'cancelled');
    const afterCancel = (await playback('claim')).data;
    assert.notEqual(afterCancel.audioId, first.audioId);
  });

  it('logs every accepted claim and report with its position and owner, and no refused one', async () => {
    const first = (await playback('claim')).data;
    await report('renew', first, 900);
    await report('finished', { ...first, leaseToken: 'forged' }, 950);
    await report('failed', first, 1300);
    await playback('retry', { audioId: first.audioId });
    const again = (await playback('claim')).data;
    await report('finished', again, 4000);
    const log = (await service.call('GET', `/__dev/sessions/${id}/playback-log`)).json().data;
    assert.deepEqual(
      log.map(
        (e: { operation: string; audioId: string; positionMs: number | null; owner: string }) => [
          e.operation,
          e.audioId === first.audioId,
          e.positionMs,
          e.owner === lease.owner,
        ],
      ),
      [
        ['claim', true, 0, true],
        ['renew', true, 900, true],
        ['failed', true, 1300, true],
        ['retry', true, null, true],
        ['claim', true, 1300, true],
        ['finished', true, 4000, true],
      ],
    );
  });

  it('counts an item whose playback lease was not renewed as interrupted', async () => {
    const cue = (await playback('claim')).data;
    service.clock.advance(14000);
    assert.equal(await statusOf(cue.audioId), 'playing');
    service.clock.advance(2000);
    assert.equal(await statusOf(cue.audioId), 'interrupted');
  });

  it('answers the fixed recording of the package, or synthesised audio for other lines', async () => {
    const snapshot = await runtime(service, id);
    const fixed = snapshot.messages[0];
    assert.ok(fixed.audioAsset, 'the opening line has a recording');
    const cue = (await playback('claim')).data;
    assert.equal(cue.messageId, fixed.messageId);
    const recorded = await audio(cue);
    assert.equal(recorded.statusCode, 200);
    assert.equal(recorded.headers['content-type'], 'audio/wav');
    assert.equal(sha256Hex(recorded.rawPayload), fixed.audioAsset.assetId);

    await report('finished', cue, 1);
    const spoken = (await playback('claim')).data;
    const synth = await audio(spoken);
    assert.equal(synth.statusCode, 200);
    assert.equal(synth.rawPayload.toString('ascii', 0, 4), 'RIFF');
    assert.ok(synth.rawPayload.length > 1000);

    const wrongHeaders = await service.call(
      'POST',
      `/admin/game-sessions/${id}/voice/audio`,
      { operation: 'state', ...lease, audioId: spoken.audioId, audioLeaseToken: spoken.leaseToken },
      {
        authorization: `Bearer ${service.token}`,
        ...leaseHeaders({ ...lease, leaseToken: 'other' }),
      },
    );
    assert.equal(wrongHeaders.statusCode, 409);
  });

  it('refuses playback commands from anyone but the lease holder', async () => {
    const res = await service.api('POST', `/admin/game-sessions/${id}/voice/playback`, {
      operation: 'claim',
      owner: 'console-b',
      leaseToken: 'nope',
      captureGeneration: lease.captureGeneration,
    });
    assert.equal(res.status, 409);
  });

  it('keeps playing what is queued after the game completed, and cancels it on stop', async () => {
    await service.call('POST', `/__dev/sessions/${id}/end`);
    assert.equal((await runtime(service, id)).session.status, 'completed');
    const cue = (await playback('claim')).data;
    assert.ok(cue, 'a completed session still plays its remaining lines');
    assert.equal((await report('finished', cue, 5)).status, 200);

    const other = await readySession(service, 2);
    const otherLease = await claimLease(service, other);
    await control(service, other, 'start');
    await control(service, other, 'stop');
    const items = (await service.api('GET', `/admin/game-sessions/${other}/voice/queue`)).data;
    assert.ok(items.length > 0 && items.every((i: { status: string }) => i.status === 'cancelled'));
    const claim = await service.api('POST', `/admin/game-sessions/${other}/voice/playback`, {
      operation: 'claim',
      ...otherLease,
    });
    assert.equal(claim.status, 409);
  });
});
