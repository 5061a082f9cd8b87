import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { control, eachTestService, readySession, runtime, type TestService } from './helpers.js';

describe('session control', () => {
  let service: TestService;
  eachTestService((fresh) => (service = fresh));

  it('moves through start, pause, resume, retry and stop, refusing transitions that are not allowed', async () => {
    const id = await readySession(service);
    const steps: Array<[string, number, string]> = [
      ['pause', 409, 'preparing'],
      ['resume', 409, 'preparing'],
      ['start', 200, 'running'],
      ['start', 409, 'running'],
      ['resume', 409, 'running'],
      ['retry', 409, 'running'],
      ['pause', 200, 'paused'],
      ['pause', 409, 'paused'],
      ['resume', 200, 'running'],
      ['pause', 200, 'paused'],
      ['retry', 200, 'running'],
      ['stop', 200, 'stopped'],
      ['stop', 409, 'stopped'],
      ['start', 409, 'stopped'],
    ];
    let lastRevision = 0;
    for (const [operation, status, after] of steps) {
      const res = await control(service, id, operation);
      assert.equal(res.status, status, `${operation} → ${status}`);
      if (status === 200) {
        assert.equal(res.data.session.status, after, 'the reply is the new snapshot');
        assert.ok(res.data.session.revision > lastRevision);
        lastRevision = res.data.session.revision;
      } else {
        assert.match(res.msg, /[\u4e00-\u9fff]/);
      }
      assert.equal((await runtime(service, id)).session.status, after);
    }
  });

  it('refuses a request that has not seen the latest status change, but not one older than table events', async () => {
    const id = await readySession(service);
    const seen = (await runtime(service, id)).session.revision;
    const started = await control(service, id, 'start', seen);
    assert.equal(started.status, 200);
    const stale = await control(service, id, 'pause', seen);
    assert.deepEqual([stale.status, stale.msg], [409, '场次状态已更新，请刷新后重试']);
    const future = await control(service, id, 'pause', started.data.session.revision + 5);
    assert.equal(future.status, 409);

    const afterStart = started.data.session.revision;
    await service.call('POST', `/__dev/sessions/${id}/say`, { text: '一句新台词' });
    assert.ok((await runtime(service, id)).session.revision > afterStart);
    const paused = await control(service, id, 'pause', afterStart);
    assert.equal(paused.status, 200, 'a line said after the start does not make the pause stale');
  });

  it('treats a repeated idempotency key as the same request', async () => {
    const id = await readySession(service);
    const revision = (await runtime(service, id)).session.revision;
    const body = { operation: 'start', expectedRevision: revision, idempotencyKey: 'same-key' };
    const first = await service.api('POST', `/admin/game-sessions/${id}/control`, body);
    const again = await service.api('POST', `/admin/game-sessions/${id}/control`, body);
    assert.deepEqual([first.status, again.status], [200, 200]);
    assert.equal(again.data.session.status, 'running');
    assert.equal(again.data.session.revision, (await runtime(service, id)).session.revision);
    const otherOp = await service.api('POST', `/admin/game-sessions/${id}/control`, {
      ...body,
      operation: 'pause',
    });
    assert.equal(otherOp.status, 409);
  });

  it('validates the request body', async () => {
    const id = await readySession(service);
    for (const body of [
      { operation: 'jump', expectedRevision: 1, idempotencyKey: 'a' },
      { operation: 'start', idempotencyKey: 'b' },
      { operation: 'start', expectedRevision: '1', idempotencyKey: 'c' },
      { operation: 'start', expectedRevision: 1 },
    ]) {
      const res = await service.api('POST', `/admin/game-sessions/${id}/control`, body);
      assert.equal(res.status, 400, JSON.stringify(body));
    }
  });

  it('starts only when every seat has an entered player whose tablet holds the package', async () => {
    const prepared = await service.api('POST', '/admin/rooms/2/game-sessions/prepare', {
      idempotencyKey: 'x',
    });
    const id = prepared.data.gameSessionId;
    const dev = (path: string, body: unknown = {}) =>
      service.call('POST', `/__dev/sessions/${id}/${path}`, body);
    const tryStart = async () => (await control(service, id, 'start')).status;

    const snapshot = await runtime(service, id);
    assert.equal(snapshot.participants.length, snapshot.package.content.seats.length);
    assert.ok(snapshot.participants.every((p: { enteredAt: null }) => p.enteredAt === null));
    assert.equal(await tryStart(), 409);
    await dev('tablets/enter');
    await dev('tablets/seat');
    assert.equal(await tryStart(), 409, 'tablets have not prepared the package');
    await dev('tablets/prepare', { resourcesHash: 'f'.repeat(64) });
    assert.equal(await tryStart(), 409, 'a tablet holding another package does not count');
    await dev('tablets/prepare');
    const ready = await runtime(service, id);
    assert.ok(
      ready.participants.every(
        (p: { resourcesHash: string; seatId: string }) =>
          p.resourcesHash === ready.package.contentHash && p.seatId,
      ),
    );
    assert.equal(await tryStart(), 200);
  });

  it('stops a session that is still preparing, so the room can be prepared again', async () => {
    const id = await readySession(service);
    const stopped = await control(service, id, 'stop');
    assert.equal(stopped.data.session.status, 'stopped');
    assert.ok(stopped.data.session.endedAt);
  });
});
