// What the tests of one file share: a private stand-in service and a work folder of their own,
// and with `host` a devshell over the folder's media cache; made before the file's first test,
// stopped and removed after its last.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { startHost } from './host.mjs';
import { startService } from './service.mjs';

/**
 * `take` gets { service, work } (and { host, cache }, with `host` as the devshell's further
 * options) once they are up. The work folder is named `lumaro-<name>-…`.
 */
export function fileFixture(name, take, { host } = {}) {
  const made = {};
  before(async () => {
    made.work = await mkdtemp(path.join(tmpdir(), `lumaro-${name}-`));
    made.service = await startService();
    if (host) {
      made.cache = path.join(made.work, 'media');
      made.host = await startHost({ ...host, cache: made.cache, serviceOrigin: made.service.origin });
    }
    take(made);
  });
  after(async () => {
    await made.host?.stop();
    await made.service?.stop();
    if (made.work) await rm(made.work, { recursive: true, force: true });
  });
}
