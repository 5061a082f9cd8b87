import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startService, type TestService } from './helpers.js';
import { sha256Hex } from '../src/media/hash.js';
import { encodePng } from '../src/media/png.js';
import { readSeedFile } from '../src/catalog/seed.js';

describe('seed files', () => {
  let service: TestService;
  let dir: string;
  before(async () => {
    service = await startService();
    dir = mkdtempSync(join(tmpdir(), 'devservice-seed-'));
  });
  after(async () => {
    await service.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('loads another venue, with media files read next to the seed file', async () => {
    const image = encodePng(2, 2, new Uint8Array(12).fill(200));
    writeFileSync(join(dir, 'cover.png'), image);
    const seed = {
      scripts: [
        {
          scriptId: 7,
          name: '小本',
          intro: '两人本',
          packageVersions: [
            {
              version: 3,
              seats: [{ seatId: 'a', name: '甲' }],
              documents: [
                {
                  documentId: 'cover',
                  title: '封面',
                  visibility: 'public',
                  text: '',
                  source: '',
                  locator: '',
                  media: [
                    { kind: 'file', path: 'cover.png', mimeType: 'image/png' },
                    { kind: 'recording', name: 'r', durationMs: 500 },
                  ],
                },
              ],
              hostLines: [{ lineId: 'opening', cue: 'opening', text: '开始', recording: 'r' }],
            },
          ],
        },
      ],
      rooms: [{ id: 3, name: '唯一的房间', scriptId: 7 }],
      tablets: [{ id: 1, roomId: 3 }],
    };
    writeFileSync(join(dir, 'seed.json'), JSON.stringify(seed));
    const reset = await service.call('POST', '/__dev/reset', { seedFile: join(dir, 'seed.json') });
    assert.deepEqual(reset.json().data, { rooms: 1 });
    const prepared = await service.api('POST', '/admin/rooms/3/game-sessions/prepare', {
      idempotencyKey: 's',
    });
    const snapshot = (
      await service.api('GET', `/admin/game-sessions/${prepared.data.gameSessionId}/runtime`)
    ).data;
    const [file, recording] = snapshot.package.content.documents[0].media;
    assert.deepEqual(
      [file.assetId, file.mimeType, file.byteSize],
      [sha256Hex(image), 'image/png', image.length],
    );
    assert.equal(recording.mimeType, 'audio/wav');
    assert.equal(snapshot.package.content.hostLines[0].audioAsset.assetId, recording.assetId);
    assert.equal(snapshot.participants.length, 1);

    const again = await service.call('POST', '/__dev/reset');
    assert.deepEqual(again.json().data, { rooms: 45 }, 'a plain reset goes back to the start seed');
  });

  it('refuses seed files that name unknown scripts or media types', () => {
    const cases: Array<[unknown, RegExp]> = [
      [{ scripts: [], rooms: [{ id: 1, name: 'x', scriptId: 5 }] }, /unknown script 5/],
      [{ scripts: 'no', rooms: [] }, /scripts must be a list/],
      [
        {
          scripts: [
            {
              scriptId: 1,
              name: 'a',
              intro: 'b',
              packageVersions: [
                {
                  version: 1,
                  seats: [],
                  documents: [
                    {
                      documentId: 'd',
                      media: [{ kind: 'file', path: 'x.gif', mimeType: 'image/gif' }],
                    },
                  ],
                },
              ],
            },
          ],
          rooms: [],
        },
        /image\/gif is not allowed/,
      ],
    ];
    for (const [content, message] of cases) {
      const path = join(dir, 'bad.json');
      writeFileSync(path, JSON.stringify(content));
      const result = readSeedFile(path);
      assert.equal(result.ok, false);
      assert.match((result as { error: string }).error, message);
    }
    writeFileSync(join(dir, 'broken.json'), '{');
    assert.equal(readSeedFile(join(dir, 'broken.json')).ok, false);
  });
});
