import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { eachTestService, type TestService } from './helpers.js';
import { sha256Hex } from '../src/media/hash.js';

const allowed = ['audio/wav', 'image/png', 'image/jpeg', 'image/webp'];

describe('locked media of a session', () => {
  let service: TestService;
  eachTestService((fresh) => (service = fresh));

  it('serves every asset of every seeded package with bytes whose SHA-256 is the asset id', async () => {
    const rooms = (await service.api('GET', '/admin/rooms?page=1&pageSize=100')).data.items;
    const scripts = new Set<number>();
    let assets = 0;
    for (const room of rooms) {
      if (room.scriptId === null || scripts.has(room.scriptId) || room.scriptId === 6) continue;
      scripts.add(room.scriptId);
      const prepared = await service.api('POST', `/admin/rooms/${room.id}/game-sessions/prepare`, {
        idempotencyKey: `m-${room.id}`,
      });
      const id = prepared.data.gameSessionId;
      const runtime = (await service.api('GET', `/admin/game-sessions/${id}/runtime`)).data;
      assert.equal(runtime.session.gameSessionId, id);
      assert.match(runtime.package.contentHash, /^[a-f0-9]{64}$/);
      const kinds = new Set<string>();
      for (const doc of runtime.package.content.documents) {
        for (const media of doc.media) {
          assert.match(media.assetId, /^[a-f0-9]{64}$/);
          assert.ok(allowed.includes(media.mimeType));
          assert.ok(media.byteSize >= 1 && media.byteSize <= 64 * 1024 * 1024);
          const res = await service.call(
            'GET',
            `/admin/game-sessions/${id}/documents/${encodeURIComponent(doc.documentId)}/media/${media.assetId}`,
            undefined,
            { authorization: `Bearer ${service.token}` },
          );
          assert.equal(res.statusCode, 200);
          assert.equal(res.headers['content-type'], media.mimeType);
          assert.equal(Number(res.headers['content-length']), media.byteSize);
          assert.equal(res.rawPayload.length, media.byteSize);
          assert.equal(sha256Hex(res.rawPayload), media.assetId);
          const magic = media.mimeType === 'image/png' ? '\x89PNG' : 'RIFF';
          assert.equal(res.rawPayload.toString('latin1', 0, 4), magic);
          kinds.add(media.mimeType);
          assets++;
        }
      }
      assert.deepEqual(
        [...kinds].sort(),
        ['audio/wav', 'image/png'],
        `script ${room.scriptId} has images and recordings`,
      );
    }
    assert.equal(scripts.size, 5);
    assert.ok(assets > 20);
  });

  it('answers 404 for an asset that is not in the named document', async () => {
    const prepared = await service.api('POST', '/admin/rooms/2/game-sessions/prepare', {
      idempotencyKey: 'm-404',
    });
    const id = prepared.data.gameSessionId;
    const docs = (await service.api('GET', `/admin/game-sessions/${id}/runtime`)).data.package
      .content.documents;
    const [withMedia, other] = docs.filter((d: { media: unknown[] }) => d.media.length > 0);
    const asset = withMedia.media[0].assetId;
    const get = (path: string) => service.api('GET', `/admin/game-sessions/${id}${path}`);
    for (const path of [
      `/documents/${other.documentId}/media/${asset}`,
      `/documents/no-such-doc/media/${asset}`,
      `/documents/${withMedia.documentId}/media/${'0'.repeat(64)}`,
    ]) {
      const res = await get(path);
      assert.equal(res.status, 404, path);
      assert.notEqual(res.code, 'SUCCESS');
    }
    const otherSession = await get(`/../9999/documents/${withMedia.documentId}/media/${asset}`);
    assert.equal(otherSession.status, 404);
  });
});
