// lumaro-devshell as the tests drive it: the bound operations through the shell's call
// route, and the media route.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startListening } from './processes.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export const devshellPath =
  process.env.LUMARO_DEVSHELL ?? path.join(root, 'build/debug/host/src/app/lumaro-devshell');

/**
 * Starts a devshell over `cache` whose host calls go to `serviceOrigin`; `launcher` is a
 * command that execs it (for example ["taskset", "-c", "1"]).
 */
export async function startHost({ cache, serviceOrigin, requestTimeoutMs, launcher = [] }) {
  const args = ['--port', '0', '--cache', cache, '--service', serviceOrigin];
  if (requestTimeoutMs) args.push('--request-timeout-ms', String(requestTimeoutMs));
  const [command, ...prefix] = [...launcher, devshellPath];
  const shell = await startListening(command, [...prefix, ...args], { name: 'lumaro-devshell' });
  const call = async (name, args = []) => {
    const response = await fetch(`${shell.origin}/__shell/call`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ name: `host.DesktopService.${name}`, args }),
    });
    const body = await response.json();
    if (response.status === 200) return { ok: true, result: body.result };
    return { ok: false, status: response.status, error: body.error };
  };
  return {
    origin: shell.origin,
    process: shell,
    call,
    prepare: (pkg, token) => call('PrepareResources', [pkg.sessionId, pkg.contentHash, token]),
    release: () => call('ReleaseResources'),
    progress: () => call('PreparationProgress'),
    mediaUrl: (asset) => `${shell.origin}/desktop-media/${asset.id}`,
    stop: () => shell.stop(),
    kill9: () => shell.kill9(),
  };
}
