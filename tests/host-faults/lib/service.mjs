// The stand-in online service as the tests drive it: a private instance on a free port,
// signed in, with synthetic packages and per-route faults through its control API.
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startListening } from './processes.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const adminPhone = '13900000007';

async function envelope(response) {
  const text = await response.text();
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    throw new Error(`stand-in answered ${response.status} without JSON: ${text.slice(0, 200)}`);
  }
  if (!response.ok || body.code !== 'SUCCESS') {
    throw new Error(`stand-in refused (${response.status}): ${text.slice(0, 300)}`);
  }
  return body.data;
}

/** A POST to the stand-in's envelope API, answering the envelope's data. */
function poster(origin) {
  return async (route, body) =>
    envelope(
      await fetch(origin + route, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(body ?? {}),
      }),
    );
}

/** Every media file of a runtime snapshot's package, with the document that holds it. */
function packageAssets(runtime) {
  const assets = [];
  for (const document of runtime.package.content.documents) {
    for (const media of document.media ?? []) {
      assets.push({
        id: media.assetId,
        size: media.byteSize,
        mime: media.mimeType,
        document: document.documentId,
      });
    }
  }
  return assets;
}

/** What the tests do with a started, signed-in stand-in. */
function serviceHandle(child, token, post) {
  const { origin } = child;
  const signedGet = (route) =>
    fetch(origin + route, { headers: { authorization: `Bearer ${token}` } });
  return {
    origin,
    token,
    process: child,
    stop: () => child.stop(),
    /**
     * A new package of `assetCount` assets of `assetSize` bytes and a session preparing it.
     * @returns {Promise<{ sessionId: number, contentHash: string,
     *   assets: Array<{ id: string, size: number, mime: string, document: string }> }>}
     */
    async syntheticPackage({ assetCount, assetSize, documents = 1, variant }) {
      const made = await post('/__dev/packages/synthetic', {
        assetCount,
        assetSize,
        documents,
        prepare: true,
        variant: variant ?? randomBytes(8).toString('hex'),
      });
      const runtime = await this.runtime(made.gameSessionId);
      return {
        sessionId: made.gameSessionId,
        contentHash: made.contentHash,
        assets: packageAssets(runtime),
      };
    },
    async runtime(sessionId) {
      return envelope(await signedGet(`/admin/game-sessions/${sessionId}/runtime`));
    },
    /** The bytes of one asset, straight from the service. */
    async mediaBytes(sessionId, asset) {
      const response = await signedGet(
        `/admin/game-sessions/${sessionId}/documents/${encodeURIComponent(asset.document)}/media/${asset.id}`,
      );
      if (response.status !== 200) throw new Error(`media download answered ${response.status}`);
      return Buffer.from(await response.arrayBuffer());
    },
    /** A free-text line of the AI host, which lands in the session's runtime snapshot. */
    say: (sessionId, text) => post(`/__dev/sessions/${sessionId}/say`, { text }),
    addFault: (fault) => post('/__dev/faults', fault),
    async clearFaults() {
      await envelope(await fetch(`${origin}/__dev/faults`, { method: 'DELETE' }));
    },
  };
}

export async function startService() {
  const adminPassword = randomBytes(12).toString('hex');
  const child = await startListening(
    path.join(root, 'devservice/bin/devservice'),
    ['--port', '0', '--admin-phone', adminPhone, '--admin-password', adminPassword],
    { name: 'devservice', timeoutMs: 120_000 },
  );
  const post = poster(child.origin);
  const { token } = await post('/auth/login', { phone: adminPhone, password: adminPassword });
  return serviceHandle(child, token, post);
}

/** The route of one asset's media download, as a fault route. */
export function mediaRoute(sessionId, asset) {
  return `/admin/game-sessions/${sessionId}/documents/*/media/${asset.id}`;
}
