// Serving benchmark: wrk against lumaro-devshell's media route and against nginx (one worker,
// sendfile) serving the same files under the same paths, with the same wrk settings, in
// interleaved rounds of one run. Two workloads: "Range: bytes=0-99" on a 4 MiB published asset,
// and whole 64 KiB assets (16 of them, in turn). The last lines are the ratios of the medians:
//   serve_range_rps_ratio: x (target ≥ 0.8)       devshell req/s over nginx req/s
//   serve_range_p99_ratio: x (target ≤ 1.5)       devshell p99 latency over nginx p99
//   serve_whole64k_rps_ratio, serve_whole64k_p99_ratio: the same for whole 64 KiB assets
//   serve_*_ratio_auto: x (targets ≥ 1.0 and ≤ 1.0)  the same against nginx with
//                       `worker_processes auto` (one worker per CPU), a fair match for the
//                       devshell's worker pool
// Usage: node bench/serve/serve-bench.mjs --devshell PATH [--rounds N] [--seconds N]
//        [--connections N] [--threads N] [--pin 1]
// With --pin 1 each server runs on one CPU of its own (CPU 1) and wrk on others (2, 3, ...),
// which compares the work per request rather than how many cores each server can use.
// nginx runs without tcp_nopush: with it, whole 64 KiB answers on kept-alive connections
// stall on delayed acknowledgements (p99 near 40 ms), which would flatter the devshell.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { chmod, copyFile, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import os, { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startHost } from '../../tests/host-faults/lib/host.mjs';
import { startService } from '../../tests/host-faults/lib/service.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const execFileAsync = promisify(execFile);

function options() {
  const values = { rounds: 5, seconds: 5, connections: 16, threads: 2, pin: 0, devshell: null };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in values) || argv[i + 1] === undefined) {
      throw new Error(`unknown or incomplete option ${argv[i]}`);
    }
    values[name] = name === 'devshell' ? argv[i + 1] : Number(argv[i + 1]);
  }
  if (!values.devshell) throw new Error('--devshell PATH is required');
  if (values.pin && os.availableParallelism() < values.threads + 2) {
    throw new Error(`--pin needs at least ${values.threads + 2} CPUs`);
  }
  return values;
}

async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

async function waitForPort(port) {
  for (let attempt = 0; attempt < 500; attempt++) {
    const connected = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => (socket.destroy(), resolve(true)));
      socket.once('error', () => resolve(false));
    });
    if (connected) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`nothing listens on 127.0.0.1:${port}`);
}

/** nginx with `workers` worker processes (a count or `auto`) and sendfile, serving `root` on a free loopback port. */
async function startNginx(folder, root, pin, workers) {
  await mkdir(path.join(folder, 'temp'), { recursive: true });
  const port = await freePort();
  const temp = (name) => `  ${name}_temp_path ${folder}/temp/${name};\n`;
  const config =
    (process.getuid() === 0 ? 'user nobody nogroup;\n' : '') +
    `daemon off;\nworker_processes ${workers};\npid ${folder}/nginx.pid;\n` +
    `error_log ${folder}/error.log warn;\nevents { worker_connections 1024; }\n` +
    'http {\n  access_log off;\n  sendfile on;\n' +
    '  keepalive_requests 1000000;\n  default_type application/octet-stream;\n' +
    ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map(temp).join('') +
    `  server {\n    listen 127.0.0.1:${port};\n    root ${root};\n  }\n}\n`;
  const file = path.join(folder, 'nginx.conf');
  await writeFile(file, config);
  const command = ['nginx', '-p', folder, '-c', file, '-e', `${folder}/error.log`];
  const pinned = pin ? ['taskset', '-c', serverCpu, ...command] : command;
  const child = spawn(pinned[0], pinned.slice(1), { stdio: 'ignore' });
  await waitForPort(port);
  return {
    origin: `http://127.0.0.1:${port}`,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

const serverCpu = '1';
const wrkCpus = (threads) => Array.from({ length: threads }, (_, i) => i + 2).join(',');

function milliseconds(text) {
  const found = /^([\d.]+)(us|ms|s)$/.exec(text);
  if (!found) throw new Error(`unreadable latency ${text}`);
  const value = Number(found[1]);
  return found[2] === 'us' ? value / 1000 : found[2] === 's' ? value * 1000 : value;
}

/** One wrk run; refuses runs with socket errors or answers other than 2xx. */
async function wrk(settings, url, extra, scriptArgs = []) {
  const args = [
    `-t${settings.threads}`,
    `-c${settings.connections}`,
    `-d${settings.seconds}s`,
    '--latency',
    ...extra,
    url,
    ...(scriptArgs.length > 0 ? ['--', ...scriptArgs] : []),
  ];
  const command = settings.pin ? ['taskset', '-c', wrkCpus(settings.threads), 'wrk'] : ['wrk'];
  const { stdout } = await execFileAsync(command[0], [...command.slice(1), ...args], {
    maxBuffer: 1 << 20,
  });
  if (/Non-2xx or 3xx responses|Socket errors/.test(stdout)) {
    throw new Error(`wrk saw failures against ${url}:\n${stdout}`);
  }
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(stdout)?.[1]);
  const p50 = /^\s+50%\s+(\S+)/m.exec(stdout)?.[1];
  const p99 = /^\s+99%\s+(\S+)/m.exec(stdout)?.[1];
  if (!rps || !p50 || !p99) throw new Error(`unreadable wrk output:\n${stdout}`);
  return { rps, p50: milliseconds(p50), p99: milliseconds(p99) };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const min = (values) => Math.min(...values);
const max = (values) => Math.max(...values);

async function measure(settings, name, targets) {
  const servers = Object.keys(targets);
  const results = Object.fromEntries(servers.map((server) => [server, []]));
  for (let round = 0; round < settings.rounds; round++) {
    // Rotate which server goes first, so that none always runs on a warmer machine.
    const order = servers.map((_, i) => servers[(i + round) % servers.length]);
    const line = [];
    for (const server of order) {
      const result = await targets[server]();
      results[server].push(result);
      line.push(
        `${server} ${result.rps.toFixed(0)} req/s p50 ${result.p50.toFixed(3)} ms p99 ${result.p99.toFixed(3)} ms`,
      );
    }
    console.log(`${name} round ${round + 1}: ${line.join('; ')}`);
  }
  for (const server of servers) {
    const rps = results[server].map((r) => r.rps);
    const p99 = results[server].map((r) => r.p99);
    console.log(
      `${name} ${server}: req/s min ${min(rps).toFixed(0)} median ${median(rps).toFixed(0)}; ` +
        `p99 min ${min(p99).toFixed(3)} ms median ${median(p99).toFixed(3)} ms max ${max(p99).toFixed(3)} ms`,
    );
  }
  // Ratios of the devshell's medians over each other server's.
  const ratio = (other, field) =>
    median(results.devshell.map((r) => r[field])) / median(results[other].map((r) => r[field]));
  return Object.fromEntries(
    servers.slice(1).map((other) => [other, { rps: ratio(other, 'rps'), p99: ratio(other, 'p99') }]),
  );
}

/**
 * The stand-in service, the devshell prepared from it and the two nginx servers over one folder;
 * each stop is pushed onto `stops` as soon as its server runs.
 */
async function startServers(settings, work, stops) {
  const service = await startService();
  stops.push(() => service.stop());
  const cache = path.join(work, 'cache');
  // Pinned from the start, so that the server sizes its worker pool for the one CPU it has.
  const host = await startHost({
    cache,
    serviceOrigin: service.origin,
    launcher: settings.pin ? ['taskset', '-c', serverCpu] : [],
  });
  stops.push(() => host.stop());
  const nginxRoot = path.join(work, 'root');
  await mkdir(path.join(nginxRoot, 'desktop-media'), { recursive: true });
  await chmod(nginxRoot, 0o755);
  await chmod(path.join(nginxRoot, 'desktop-media'), 0o755);
  const nginx = await startNginx(path.join(work, 'nginx'), nginxRoot, settings.pin, 1);
  stops.push(() => nginx.stop());
  // The same files under the same paths, from as many workers as the machine has CPUs.
  const nginxAuto = await startNginx(path.join(work, 'nginx-auto'), nginxRoot, settings.pin, 'auto');
  stops.push(() => nginxAuto.stop());
  return { service, cache, host, nginxRoot, nginx, nginxAuto };
}

/** Publishes a package in the devshell and gives nginx copies of its files; answers their paths. */
async function publish({ service, host, cache, nginxRoot }, assetCount, assetSize) {
  const pkg = await service.syntheticPackage({ assetCount, assetSize });
  const prepared = await host.prepare(pkg, service.token);
  if (!prepared.ok) throw new Error(`preparation failed: ${prepared.error}`);
  for (const asset of pkg.assets) {
    const copy = path.join(nginxRoot, 'desktop-media', asset.id);
    await copyFile(path.join(cache, asset.id), copy);
    await chmod(copy, 0o644);
  }
  return pkg.assets.map((asset) => `/desktop-media/${asset.id}`);
}

/** The two workloads, each against the three servers; answers their ratios. */
async function measureWorkloads(settings, work, servers) {
  const { host, nginx, nginxAuto } = servers;
  const [rangePath] = await publish(servers, 1, 4 * 1024 * 1024);
  // The devshell's launch secret goes to every server, so that the requests are alike.
  const secret = ['-H', `Cookie: ${host.cookie}`];
  const rangeHeader = [...secret, '-H', 'Range: bytes=0-99'];
  const range = await measure(settings, 'range 0-99 of 4 MiB', {
    devshell: () => wrk(settings, host.origin + rangePath, rangeHeader),
    nginx: () => wrk(settings, nginx.origin + rangePath, rangeHeader),
    'nginx-auto': () => wrk(settings, nginxAuto.origin + rangePath, rangeHeader),
  });

  const wholePaths = await publish(servers, 16, 64 * 1024);
  const pathsFile = path.join(work, 'paths.txt');
  await writeFile(pathsFile, wholePaths.join('\n') + '\n');
  const script = [...secret, '-s', path.join(here, 'paths.lua')];
  const whole = await measure(settings, 'whole 64 KiB', {
    devshell: () => wrk(settings, host.origin, script, [pathsFile]),
    nginx: () => wrk(settings, nginx.origin, script, [pathsFile]),
    'nginx-auto': () => wrk(settings, nginxAuto.origin, script, [pathsFile]),
  });
  return { range, whole };
}

function printRatios({ range, whole }) {
  for (const [name, ratios] of [
    ['range', range],
    ['whole64k', whole],
  ]) {
    console.log(`serve_${name}_rps_ratio: ${ratios.nginx.rps.toFixed(3)} (target ≥ 0.8)`);
    console.log(`serve_${name}_p99_ratio: ${ratios.nginx.p99.toFixed(3)} (target ≤ 1.5)`);
    console.log(`serve_${name}_rps_ratio_auto: ${ratios['nginx-auto'].rps.toFixed(3)} (target ≥ 1.0)`);
    console.log(`serve_${name}_p99_ratio_auto: ${ratios['nginx-auto'].p99.toFixed(3)} (target ≤ 1.0)`);
  }
}

async function main() {
  const settings = options();
  process.env.LUMARO_DEVSHELL = settings.devshell;
  const work = await mkdtemp(path.join(tmpdir(), 'lumaro-serve-bench-'));
  await chmod(work, 0o755);
  const stops = [];
  try {
    const servers = await startServers(settings, work, stops);
    console.log(
      `wrk -t${settings.threads} -c${settings.connections} -d${settings.seconds}s, ` +
        `${settings.rounds} interleaved rounds per workload; nginx: 1 worker, nginx-auto: worker_processes auto; sendfile on` +
        (settings.pin ? `; servers on CPU ${serverCpu}, wrk on CPUs ${wrkCpus(settings.threads)}` : ''),
    );
    printRatios(await measureWorkloads(settings, work, servers));
  } finally {
    for (const stop of stops.reverse()) await stop().catch(() => {});
    await rm(work, { recursive: true, force: true });
  }
}

await main();
