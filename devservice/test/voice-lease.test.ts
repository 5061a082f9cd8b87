import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { claimLease, control, eachTestReadySession, type TestService } from './helpers.js';

describe('microphone lease', () => {
  let service: TestService;
  let id: number;
  eachTestReadySession((fixture) => ({ service, id } = fixture));

  const microphone = (body: Record<string, unknown>) =>
    service.api('POST', `/admin/game-sessions/${id}/voice/microphone`, body);
  /** A request of a second console that holds no lease (or only the token given). */
  const fromConsoleB = (operation: string, leaseToken = '') =>
    microphone({ operation, owner: 'console-b', leaseToken, captureGeneration: 0 });

  it('is renewed by its owner and taken over by another owner only after it expired', async () => {
    const a = await claimLease(service, id, 'console-a');
    assert.match(a.leaseToken, /^\S{16,}$/);

    service.clock.advance(4000);
    const renewed = await microphone({ operation: 'claim', ...a });
    assert.deepEqual(
      [renewed.status, renewed.data.dmToken, renewed.data.captureGeneration],
      [200, a.leaseToken, a.captureGeneration],
    );

    service.clock.advance(4000);
    const refused = await fromConsoleB('claim');
    assert.equal(refused.status, 409, 'still live: renewed 4 s ago');

    service.clock.advance(1001);
    const b = await fromConsoleB('claim');
    assert.equal(b.status, 200);
    assert.equal(b.data.dmOwner, 'console-b');
    assert.notEqual(b.data.dmToken, a.leaseToken);
    assert.ok(
      b.data.captureGeneration > a.captureGeneration,
      'the generation rises when the lease changes hands',
    );

    const stale = await microphone({ operation: 'claim', ...a });
    assert.equal(stale.status, 409, 'the former owner cannot claim it back while b holds it');
  });

  it('shows the token only to its owner and releases only for the holder', async () => {
    const a = await claimLease(service, id, 'console-a');
    const mine = await microphone({ operation: 'state', ...a });
    assert.deepEqual([mine.data.dmToken, mine.data.dmOwner], [a.leaseToken, 'console-a']);
    const theirs = await fromConsoleB('state');
    assert.deepEqual([theirs.data.dmToken, theirs.data.dmOwner], ['', 'console-a']);

    const wrongRelease = await fromConsoleB('release', 'x');
    assert.equal(wrongRelease.status, 409);
    const released = await microphone({ operation: 'release', ...a });
    assert.deepEqual(
      [released.status, released.data.dmToken, released.data.dmOwner],
      [200, '', ''],
    );
    const b = await claimLease(service, id, 'console-b');
    assert.equal(b.owner, 'console-b', 'a released lease is free at once');
  });

  it('raises the generation whenever the floor changes hands and reports who holds it', async () => {
    const a = await claimLease(service, id);
    const snapshot = (await service.api('GET', `/admin/game-sessions/${id}/runtime`)).data;
    const player = snapshot.participants[0].participantId;
    const given = await service.call('POST', `/__dev/sessions/${id}/floor`, {
      participantId: player,
    });
    assert.equal(given.json().data.participantId, player);
    const held = await microphone({ operation: 'state', ...a });
    assert.deepEqual(
      [held.data.participantId, held.data.captureGeneration],
      [player, a.captureGeneration + 1],
    );
    await service.call('POST', `/__dev/sessions/${id}/floor`, { participantId: null });
    const back = await microphone({ operation: 'claim', ...a });
    assert.deepEqual(
      [back.data.participantId, back.data.captureGeneration],
      [null, a.captureGeneration + 2],
    );
  });

  it('keeps working while paused and refuses a claim once the session is stopped', async () => {
    const a = await claimLease(service, id);
    await control(service, id, 'start');
    await control(service, id, 'pause');
    assert.equal((await microphone({ operation: 'claim', ...a })).status, 200);
    assert.equal((await microphone({ operation: 'state', ...a })).status, 200);
    await control(service, id, 'stop');
    assert.equal((await microphone({ operation: 'claim', ...a })).status, 409);
    assert.equal((await microphone({ operation: 'release', ...a })).status, 200);
  });

  it('refuses malformed commands', async () => {
    for (const body of [
      { operation: 'claim', leaseToken: '', captureGeneration: 0 },
      { operation: 'grab', owner: 'x', leaseToken: '', captureGeneration: 0 },
      { operation: 'claim', owner: 'x', leaseToken: '', captureGeneration: 'one' },
    ]) {
      assert.equal((await microphone(body)).status, 400, JSON.stringify(body));
    }
  });
});
