// lumaro-devshell as the tests drive it: the bound operations through the shell's call
// route, and the media route, both with the launch secret the page's document hands out.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startListening } from './processes.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export const devshellPath =
  process.env.LUMARO_DEVSHELL ?? path.join(root, 'build/debug/host/src/app/lumaro-devshell');

/**
 * As a browser gets it: the secret's cookie from the page's document, as "name=value" for a
 * Cookie header.
 */
export async function launchSecret(origin) {
  const index = await fetch(`${origin}/`);
  await index.arrayBuffer();
  const setCookie = index.headers.getSetCookie();
  if (setCookie.length !== 1) throw new Error(`the page set ${setCookie.length} cookies`);
  return setCookie[0].split(';')[0];
}

/**
 * Starts a devshell over `cache` whose host calls go to `serviceOrigin`; `launcher` is a
 * command that execs it (for example ["taskset", "-c", "1"]).
 */
export async function startHost({ cache, serviceOrigin, requestTimeoutMs, launcher = [] }) {
  // The host log goes to a folder of the test's own (not the user's state folder, and not beside
  // the cache, which some tests remount read-only).
  const state = mkdtempSync(path.join(os.tmpdir(), 'lumaro-host-state-'));
  const args = ['--port', '0', '--cache', cache, '--state', state, '--service', serviceOrigin];
  if (requestTimeoutMs) args.push('--request-timeout-ms', String(requestTimeoutMs));
  const [command, ...prefix] = [...launcher, devshellPath];
  const shell = await startListening(command, [...prefix, ...args], { name: 'lumaro-devshell' });
  const cookie = await launchSecret(shell.origin);
  const call = async (name, args = []) => {
    const response = await fetch(`${shell.origin}/__shell/call`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', cookie },
      body: JSON.stringify({ name: `host.DesktopService.${name}`, args }),
    });
    const body = await response.json();
    if (response.status === 200) return { ok: true, result: body.result };
    return { ok: false, status: response.status, error: body.error };
  };
  const forgetState = () => rmSync(state, { recursive: true, force: true });
  const mediaUrl = (asset) => `${shell.origin}/desktop-media/${asset.id}`;
  return {
    origin: shell.origin,
    // The Cookie header value that carries the launch secret, for requests made by hand.
    cookie,
    process: shell,
    call,
    prepare: (pkg, token) => call('PrepareResources', [pkg.sessionId, pkg.contentHash, token]),
    release: () => call('ReleaseResources'),
    progress: () => call('PreparationProgress'),
    mediaUrl,
    /** fetch() of the asset's media URL with the launch secret; `init` as fetch takes it. */
    fetchMedia: (asset, init = {}) =>
      fetch(mediaUrl(asset), { ...init, headers: { ...init.headers, cookie } }),
    stop: () => shell.stop().finally(forgetState),
    kill9: () => shell.kill9().finally(forgetState),
  };
}
