import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { control, eachTestService, readySession, type TestService } from './helpers.js';

describe("preparing a room's game session", () => {
  let service: TestService;
  eachTestService((fresh) => (service = fresh));

  const prepare = (roomId: number | string, key?: string) =>
    service.api(
      'POST',
      `/admin/rooms/${roomId}/game-sessions/prepare`,
      key === undefined ? {} : { idempotencyKey: key },
    );

  it('is idempotent on the key: a repeat answers the same session and makes no other', async () => {
    const latestBefore = await service.api('GET', '/admin/rooms/2/game-sessions/latest');
    assert.deepEqual([latestBefore.code, latestBefore.data], ['SUCCESS', null]);

    const first = await prepare(2, '6f1c1c0e-3f6b-4a34-9a57-0c6a1f4f7e01');
    assert.equal(first.status, 200);
    assert.equal(first.data.status, 'preparing');
    assert.ok(Number.isInteger(first.data.gameSessionId));
    const repeat = await prepare(2, '6f1c1c0e-3f6b-4a34-9a57-0c6a1f4f7e01');
    assert.deepEqual([repeat.status, repeat.data.gameSessionId], [200, first.data.gameSessionId]);
    assert.equal(service.state.sessions.all().length, 1);

    const latest = await service.api('GET', '/admin/rooms/2/game-sessions/latest');
    assert.equal(latest.data.gameSessionId, first.data.gameSessionId);

    const otherRoom = await prepare(3, '6f1c1c0e-3f6b-4a34-9a57-0c6a1f4f7e01');
    assert.equal(otherRoom.status, 409, 'a key belongs to the room it was first used for');
  });

  it('refuses with 404, 400 and 409 as the console expects', async () => {
    await prepare(1, 'first');
    const cases: Array<[string, number | string, string | undefined, number, string]> = [
      ['unknown room', 999, 'k-a', 404, '房间不存在'],
      ['id that is not a number', 'abc', 'k-b', 404, '房间不存在'],
      ['room without a script', 9, 'k-c', 400, '房间尚未绑定剧本'],
      ['script without package versions', 40, 'k-d', 400, '剧本还没有可用的资源包'],
      ['room whose session is not ended', 1, 'k-e', 409, '房间已有未结束的场次'],
      ['missing key', 2, undefined, 400, '缺少幂等键'],
    ];
    for (const [label, room, key, status, msg] of cases) {
      const res = await prepare(room, key);
      assert.deepEqual([res.status, res.code === 'SUCCESS', res.msg], [status, false, msg], label);
    }
  });

  it('prepares the next session once the previous one has ended', async () => {
    const id = await readySession(service, 1);
    assert.equal((await control(service, id, 'start')).status, 200);
    assert.equal((await prepare(1, 'next-1')).status, 409);
    assert.equal((await control(service, id, 'stop')).status, 200);
    const next = await prepare(1, 'next-1');
    assert.equal(next.status, 200);
    assert.notEqual(next.data.gameSessionId, id);
    const latest = await service.api('GET', '/admin/rooms/1/game-sessions/latest');
    assert.equal(latest.data.gameSessionId, next.data.gameSessionId);
  });

  it('locks the newest package version and keeps it when the script changes', async () => {
    const res = await prepare(1, 'lock');
    const id = res.data.gameSessionId;
    const runtime = await service.api('GET', `/admin/game-sessions/${id}/runtime`);
    assert.equal(runtime.data.package.version, 2);
    await service.api('DELETE', '/admin/scripts/1');
    const after = await service.api('GET', `/admin/game-sessions/${id}/runtime`);
    assert.equal(after.data.package.contentHash, runtime.data.package.contentHash);
    assert.equal((await service.api('GET', '/admin/game-sessions/424242/runtime')).status, 404);
  });
});
