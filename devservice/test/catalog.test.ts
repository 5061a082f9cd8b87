import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { eachTestService, type TestService } from './helpers.js';
import { sha256Hex } from '../src/media/hash.js';

describe('catalogue', () => {
  let service: TestService;
  eachTestService((fresh) => (service = fresh));

  it('pages the 45 rooms as the console asks', async () => {
    const pages = [];
    for (const page of [1, 2, 3, 4]) {
      const res = await service.api('GET', `/admin/rooms?page=${page}&pageSize=20`);
      assert.equal(res.code, 'SUCCESS');
      pages.push(res.data);
    }
    assert.deepEqual(
      pages.map((p) => [p.page, p.items.length, p.total]),
      [
        [1, 20, 45],
        [2, 20, 45],
        [3, 5, 45],
        [4, 0, 45],
      ],
    );
    const ids = pages.flatMap((p) => p.items.map((r: { id: number }) => r.id));
    assert.deepEqual(
      ids,
      Array.from({ length: 45 }, (_, i) => i + 1),
    );
    const withScript = pages[0].items.filter(
      (r: { scriptId: number | null }) => r.scriptId !== null,
    );
    assert.ok(
      withScript.length > 0 && withScript.length < 20,
      'some rooms with and some without a script',
    );
    const room = pages[0].items[0];
    assert.equal(typeof room.scriptName, 'string');
    const defaults = await service.api('GET', '/admin/rooms');
    assert.deepEqual([defaults.data.page, defaults.data.items.length], [1, 20]);
  });

  it('refuses paging parameters that are not positive integers', async () => {
    for (const query of [
      'page=0',
      'page=-1',
      'page=abc',
      'pageSize=0',
      'pageSize=101',
      'page=1.5',
    ]) {
      const res = await service.api('GET', `/admin/rooms?${query}`);
      assert.equal(res.status, 400, query);
      assert.notEqual(res.code, 'SUCCESS');
    }
  });

  it('searches rooms for the picker and scripts over name and intro', async () => {
    const rooms = await service.api(
      'GET',
      `/admin/rooms?keyword=${encodeURIComponent('雾港')}&page=1&pageSize=100`,
    );
    assert.ok(rooms.data.total > 0);
    for (const r of rooms.data.items)
      assert.ok(r.name.includes('雾港') || r.scriptName?.includes('雾港'));

    const byIntro = await service.api(
      'GET',
      `/admin/scripts?keyword=${encodeURIComponent('银河尽头')}&page=1&pageSize=20`,
    );
    assert.deepEqual(
      byIntro.data.items.map((s: { name: string }) => s.name),
      ['星河列车'],
    );
    const empty = await service.api('GET', '/admin/scripts?keyword=&page=1&pageSize=20');
    assert.equal(empty.data.total, 6);
    const none = await service.api(
      'GET',
      `/admin/scripts?keyword=${encodeURIComponent('不存在的剧本')}&page=1&pageSize=20`,
    );
    assert.deepEqual([none.data.items, none.data.total], [[], 0]);
  });

  it('creates, updates and deletes scripts; deleting unbinds its rooms', async () => {
    const invalid = await service.api('POST', '/admin/scripts', {
      name: '  ',
      intro: 'x',
      remark: null,
    });
    assert.deepEqual([invalid.status, invalid.msg], [400, '剧本名称不能为空']);
    const noIntro = await service.api('POST', '/admin/scripts', {
      name: '新本',
      intro: '\u3000',
      remark: null,
    });
    assert.deepEqual([noIntro.status, noIntro.msg], [400, '剧本介绍不能为空']);

    const created = await service.api('POST', '/admin/scripts', {
      name: '新本',
      intro: '介绍',
      remark: null,
    });
    assert.equal(created.status, 200);
    const first = await service.api('GET', '/admin/scripts?keyword=&page=1&pageSize=20');
    assert.equal(first.data.items[0].scriptId, created.data.scriptId, 'newest script first');

    const updated = await service.api('PUT', `/admin/scripts/${created.data.scriptId}`, {
      name: '改名',
      intro: '介绍',
      remark: '备注',
    });
    assert.deepEqual([updated.data.name, updated.data.remark], ['改名', '备注']);

    const boundBefore = await service.api('GET', '/admin/rooms/1');
    assert.equal(boundBefore.data.scriptId, 1);
    const deleted = await service.api('DELETE', '/admin/scripts/1');
    assert.deepEqual([deleted.status, deleted.data], [200, null]);
    const rooms = await service.api('GET', '/admin/rooms?page=1&pageSize=100');
    const formerlyBound = rooms.data.items.filter((r: { id: number }) => [1, 6, 11].includes(r.id));
    for (const r of formerlyBound) assert.deepEqual([r.scriptId, r.scriptName], [null, null]);
    const versions = await service.api('GET', '/admin/scripts/1/package-versions');
    assert.equal(versions.status, 404);
  });

  it('carries renames and deletions into the records bound to them', async () => {
    const script = await service.api('POST', '/admin/scripts', { name: '甲本', intro: '介绍' });
    const scriptId = script.data.scriptId;
    const versions = await service.api('GET', `/admin/scripts/${scriptId}/package-versions`);
    assert.deepEqual([versions.status, versions.data], [200, []], 'a new script has no versions');
    const room = await service.api('POST', '/admin/rooms', { name: '甲厅', scriptId });
    const tablet = await service.api('POST', '/admin/tablets', { roomId: room.data.id });
    const read = async () => {
      const [r, t] = await Promise.all([
        service.api('GET', `/admin/rooms/${room.data.id}`),
        service.api('GET', `/admin/tablets/${tablet.data.id}`),
      ]);
      return [r.data.scriptName, t.data.roomId, t.data.roomName];
    };
    assert.deepEqual(await read(), ['甲本', room.data.id, '甲厅']);

    await service.api('PUT', `/admin/scripts/${scriptId}`, { name: '乙本' });
    await service.api('PUT', `/admin/rooms/${room.data.id}`, { name: '乙厅' });
    assert.deepEqual(await read(), ['乙本', room.data.id, '乙厅']);

    // A room that loses its script counts as changed; a tablet that loses its room does not.
    const [roomBefore, tabletBefore] = await Promise.all([
      service.api('GET', `/admin/rooms/${room.data.id}`),
      service.api('GET', `/admin/tablets/${tablet.data.id}`),
    ]);
    service.clock.advance(60_000);
    await service.api('DELETE', `/admin/scripts/${scriptId}`);
    const unbound = await service.api('GET', `/admin/rooms/${room.data.id}`);
    assert.deepEqual([unbound.data.scriptId, unbound.data.scriptName], [null, null]);
    assert.notEqual(unbound.data.updatedAt, roomBefore.data.updatedAt);
    await service.api('DELETE', `/admin/rooms/${room.data.id}`);
    const left = await service.api('GET', `/admin/tablets/${tablet.data.id}`);
    assert.deepEqual([left.data.roomId, left.data.roomName], [null, '']);
    assert.equal(left.data.updatedAt, tabletBefore.data.updatedAt);
  });

  it('lists package versions with their content', async () => {
    const res = await service.api('GET', '/admin/scripts/1/package-versions');
    assert.deepEqual(
      res.data.map((v: { version: number }) => v.version),
      [1, 2],
    );
    for (const v of res.data) {
      assert.match(v.contentHash, /^[a-f0-9]{64}$/);
      assert.ok(v.content.seats.length > 0);
    }
    const noVersions = await service.api('GET', '/admin/scripts/6/package-versions');
    assert.deepEqual(noVersions.data, []);
  });

  it('changes only the tablet fields present in the body', async () => {
    const created = await service.api('POST', '/admin/tablets', { remark: ' 门口 ', roomId: 12 });
    assert.deepEqual(
      [
        created.data.remark,
        created.data.roomId,
        created.data.isActive,
        created.data.roomName.length > 0,
      ],
      ['门口', 12, true, true],
    );
    const id = created.data.id;
    const steps: Array<[Record<string, unknown>, Record<string, unknown>]> = [
      [{ isActive: false }, { remark: '门口', roomId: 12, isActive: false }],
      [{ roomId: null }, { remark: '门口', roomId: null, roomName: '', isActive: false }],
      [{ remark: '' }, { remark: '', roomId: null, isActive: false }],
      [
        { remark: '窗边', roomId: 3 },
        { remark: '窗边', roomId: 3, isActive: false },
      ],
    ];
    for (const [body, expected] of steps) {
      const res = await service.api('PUT', `/admin/tablets/${id}`, body);
      assert.equal(res.status, 200);
      for (const [k, v] of Object.entries(expected))
        assert.deepEqual(res.data[k], v, `${JSON.stringify(body)} ${k}`);
    }
    const badRoom = await service.api('PUT', `/admin/tablets/${id}`, { roomId: 9999 });
    assert.equal(badRoom.status, 400);
    const list = await service.api('GET', '/admin/tablets?page=1&pageSize=20');
    assert.equal(list.data.items[0].id, id, 'newest tablet first');
    assert.equal(list.data.items[0].roomId, 3);
  });

  it('answers an absolute download address of the service itself that returns the release bytes', async () => {
    const releases = await service.api('GET', '/admin/app-releases');
    assert.ok(Array.isArray(releases.data));
    const active = releases.data.find((r: { isActive: boolean }) => r.isActive);
    const inactive = releases.data.find((r: { isActive: boolean }) => !r.isActive);
    for (const field of ['id', 'versionName', 'fileSize', 'changeLog', 'createdAt', 'isActive']) {
      assert.ok(field in active, field);
    }
    service.state.publicOrigin = 'http://127.0.0.1:45678';
    const url = await service.api('POST', `/admin/app-releases/${active.id}/download-url`);
    const downloadUrl = new URL(url.data.downloadUrl);
    assert.equal(downloadUrl.origin, 'http://127.0.0.1:45678');
    const file = await service.app.inject({
      method: 'GET',
      url: downloadUrl.pathname + downloadUrl.search,
    });
    assert.equal(file.statusCode, 200);
    assert.equal(file.rawPayload.length, active.fileSize);
    const again = await service.app.inject({
      method: 'GET',
      url: downloadUrl.pathname + downloadUrl.search,
    });
    assert.equal(sha256Hex(again.rawPayload), sha256Hex(file.rawPayload), 'same bytes every time');

    const forged = await service.app.inject({
      method: 'GET',
      url: `${downloadUrl.pathname}?ticket=forged`,
    });
    assert.equal(forged.statusCode, 403);
    service.clock.advance(11 * 60 * 1000);
    const expired = await service.app.inject({
      method: 'GET',
      url: downloadUrl.pathname + downloadUrl.search,
    });
    assert.equal(expired.statusCode, 403);

    const refused = await service.api('POST', `/admin/app-releases/${inactive.id}/download-url`);
    assert.equal(refused.status, 409);
    const unknown = await service.api('POST', '/admin/app-releases/999/download-url');
    assert.equal(unknown.status, 404);
  });
});
