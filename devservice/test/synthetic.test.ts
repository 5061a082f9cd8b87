import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { request } from 'node:http';
import { listeningService, type TestService } from './helpers.js';

function download(
  url: string,
  token: string,
): Promise<{ status: number; hash: string; bytes: number }> {
  return new Promise((resolve, reject) => {
    request(url, { headers: { authorization: `Bearer ${token}` } }, (res) => {
      const hash = createHash('sha256');
      let bytes = 0;
      res.on('data', (d: Buffer) => {
        hash.update(d);
        bytes += d.length;
      });
      res.on('end', () => resolve({ status: res.statusCode!, hash: hash.digest('hex'), bytes }));
    })
      .on('error', reject)
      .end();
  });
}

describe('synthetic packages', () => {
  let service: TestService;
  let origin: string;
  listeningService((fixture) => ({ service, origin } = fixture));

  it('makes N assets of S bytes, bound to a prepared session, whose bytes hash to their ids', async () => {
    const made = await service.call('POST', '/__dev/packages/synthetic', {
      assetCount: 6,
      assetSize: 600_000,
      documents: 2,
      prepare: true,
    });
    assert.equal(made.statusCode, 200);
    const info = made.json().data;
    assert.equal(info.totalBytes, 3_600_000);
    const runtime = (await service.api('GET', `/admin/game-sessions/${info.gameSessionId}/runtime`))
      .data;
    assert.equal(runtime.package.contentHash, info.contentHash);
    const media = runtime.package.content.documents.flatMap(
      (d: { documentId: string; media: Array<{ assetId: string; byteSize: number }> }) =>
        d.media.map((m) => ({ ...m, documentId: d.documentId })),
    );
    assert.equal(media.length, 6);
    assert.equal(new Set(media.map((m: { assetId: string }) => m.assetId)).size, 6);
    for (const m of media) {
      const got = await download(
        `${origin}/admin/game-sessions/${info.gameSessionId}/documents/${m.documentId}/media/${m.assetId}`,
        service.token,
      );
      assert.deepEqual([got.status, got.bytes, got.hash], [200, 600_000, m.assetId]);
    }
    const room = (await service.api('GET', `/admin/rooms/${info.roomId}`)).data;
    assert.equal(room.scriptId, info.scriptId);

    const again = (
      await service.call('POST', '/__dev/packages/synthetic', {
        assetCount: 6,
        assetSize: 600_000,
        documents: 2,
      })
    ).json().data;
    assert.equal(again.contentHash, info.contentHash, 'the same request gives the same content');
    const variant = (
      await service.call('POST', '/__dev/packages/synthetic', {
        assetCount: 6,
        assetSize: 600_000,
        documents: 2,
        variant: 'b',
      })
    ).json().data;
    assert.notEqual(variant.contentHash, info.contentHash);
  });

  it('binds to a given room and refuses sizes out of range', async () => {
    const made = (
      await service.call('POST', '/__dev/packages/synthetic', {
        assetCount: 1,
        assetSize: 10,
        mimeType: 'image/webp',
        roomId: 9,
      })
    ).json().data;
    assert.equal(made.roomId, 9);
    const prepared = await service.api('POST', '/admin/rooms/9/game-sessions/prepare', {
      idempotencyKey: 'syn',
    });
    assert.equal(prepared.status, 200);
    for (const body of [
      { assetCount: 1, assetSize: 0 },
      { assetCount: 1, assetSize: 64 * 1024 * 1024 + 1 },
      { assetCount: -1, assetSize: 10 },
      { assetCount: 1, assetSize: 10, mimeType: 'image/gif' },
    ]) {
      assert.equal(
        (await service.call('POST', '/__dev/packages/synthetic', body)).statusCode,
        400,
        JSON.stringify(body),
      );
    }
  });
});
