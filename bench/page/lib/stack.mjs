// The console's local stack for page benchmarks and the soak: the stand-in service on the port
// the page bundle was built for, the loopback shell with a fresh media cache, and Debian's
// chromium driven through playwright-core from the page's own tool chain. Everything listens on
// 127.0.0.1 only.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { stopChild, watchListening } from '../../../tests/support/listening.mjs';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const startTimeoutMs = 180_000;

export const ADMIN = { phone: '13800000000', password: 'lumaro-dev' };

/** playwright-core as the page's tool chain installed it. */
export async function playwright() {
  const require = createRequire(join(repoRoot, 'frontend/package.json'));
  const module = await import(pathToFileURL(require.resolve('playwright-core')).href);
  return module.chromium ? module : module.default;
}

export function chromiumPath() {
  const path = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
  if (!existsSync(path)) throw new Error(`no chromium at ${path}: install Debian's chromium or set CHROMIUM_PATH`);
  return path;
}

/**
 * The loopback shell of a build folder (LUMARO_BUILD_DIR, default build/debug) and the service
 * origin its page bundle calls (from the folder's CMake cache).
 */
export function shellBuild(buildDir = process.env.LUMARO_BUILD_DIR ?? join(repoRoot, 'build/debug')) {
  const binary = process.env.LUMARO_DEVSHELL ?? join(buildDir, 'host/src/app/lumaro-devshell');
  if (!existsSync(binary)) {
    throw new Error(`no lumaro-devshell at ${binary}: run scripts/build.sh debug, or set LUMARO_BUILD_DIR`);
  }
  const cachePath = join(buildDir, 'CMakeCache.txt');
  const cache = existsSync(cachePath) ? readFileSync(cachePath, 'utf8') : '';
  const serviceUrl = /^LUMARO_SERVICE_URL:\w+=(.*)$/m.exec(cache)?.[1]?.trim() || 'http://127.0.0.1:8790';
  return { buildDir, binary, serviceUrl, pageDist: join(buildDir, 'page-dist') };
}

function portIsFree(port) {
  return new Promise((done) => {
    const probe = createServer();
    probe.once('error', () => done(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => done(true)));
  });
}

// Children still running when this process ends, however it ends, are killed with it.
const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => process.exit(130));
}

/** Starts a program and waits for its line "listening on URL". */
export async function startProcess(name, command, args) {
  const child = spawn(command, args, { cwd: repoRoot, stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(child);
  child.once('exit', () => running.delete(child));
  const { url, output } = watchListening(child, name, startTimeoutMs);
  return { url: await url, pid: child.pid, child, stop: () => stopChild(child), output };
}

/**
 * Starts the stand-in service (with `serviceArgs`) on the bundle's port and the loopback shell;
 * answers their URLs, the shell's process id and a function that stops both.
 */
export async function startStack({ serviceArgs = [], buildDir } = {}) {
  const build = shellBuild(buildDir);
  const port = Number(new URL(build.serviceUrl).port || 80);
  if (!(await portIsFree(port))) {
    throw new Error(
      `port ${port} on 127.0.0.1 is taken, but the page bundle of ${build.buildDir} calls the service at ` +
        `${build.serviceUrl}; stop whatever listens there, or use a build with another LUMARO_SERVICE_URL`,
    );
  }
  const started = [];
  const cacheDir = mkdtempSync(join(tmpdir(), 'lumaro-bench-cache-'));
  const stateDir = mkdtempSync(join(tmpdir(), 'lumaro-bench-state-'));
  const stopAll = async () => {
    await Promise.all(started.map((p) => p.stop()));
    rmSync(cacheDir, { recursive: true, force: true });
    rmSync(stateDir, { recursive: true, force: true });
  };
  try {
    const service = await startProcess('devservice', join(repoRoot, 'devservice/bin/devservice'), [
      '--port',
      String(port),
      ...serviceArgs,
    ]);
    started.push(service);
    const shell = await startProcess('lumaro-devshell', build.binary, [
      '--port', '0', '--cache', cacheDir, '--state', stateDir,
    ]);
    started.push(shell);
    return { build, serviceUrl: service.url, pageUrl: shell.url, service, shell, cacheDir, stop: stopAll };
  } catch (error) {
    await stopAll();
    throw error;
  }
}

/** A client of the service as the console calls it, and of its control API. */
export function serviceClient(serviceUrl) {
  let token = null;
  const call = async (method, path, body, auth) => {
    const response = await fetch(serviceUrl + path, {
      method,
      headers: { 'Content-Type': 'application/json', ...(auth ? { Authorization: `Bearer ${auth}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    let envelope;
    try {
      envelope = JSON.parse(text);
    } catch {
      throw new Error(`${method} ${path}: status ${response.status}, not JSON: ${text.slice(0, 200)}`);
    }
    if (!response.ok || envelope.code !== 'SUCCESS') {
      throw new Error(`${method} ${path}: status ${response.status}, ${envelope.code ?? ''} ${envelope.msg ?? ''}`);
    }
    return envelope.data;
  };
  const signIn = async () => {
    const session = await call('POST', '/auth/login', ADMIN);
    token = session.token;
    return session;
  };
  return {
    signIn,
    dev: (method, path, body) => call(method, `/__dev${path}`, body ?? (method === 'GET' ? undefined : {})),
    admin: async (method, path, body) => call(method, path, body, token ?? (await signIn()).token),
  };
}

/** Resident set size of a process in bytes, from /proc. */
export function residentBytes(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1]);
  if (!Number.isFinite(kib)) throw new Error(`no VmRSS for process ${pid}`);
  return kib * 1024;
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** The p-th percentile (0…100) by the nearest-rank rule. */
export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.max(1, Math.ceil((p / 100) * sorted.length));
  return sorted[rank - 1];
}
