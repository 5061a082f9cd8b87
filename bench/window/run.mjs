#!/usr/bin/env node
// Window benchmark, run under an X display of its own (bench/window/run.sh): the real desktop
// program `lumaro` against a minimal WebKitGTK 6.0 program (static_form) that shows the same
// sign-in form, as a static page answered from memory on a custom scheme.
//   - launch to sign-in form: from the launch until the X screen shows the form's button, over
//     alternating cold starts of both programs (window_probe launches and watches);
//   - resident memory of the program's processes (UI, web, network, helpers) idle on the
//     sign-in form, and during a live session of 10 000 messages and 500 questions entered
//     through the window with xdotool, as a host would;
//   - frames the window presents while the live room's transcript scrolls under the mouse
//     wheel and the page keeps polling (frame_counter counts them on the X screen).
// The figures come last, as `name: value (target …)` lines.
// --program measures another build of `lumaro` (one made for the same service origin, e.g. of
// an earlier commit) with this run's helpers, so that two builds can be compared in turns.
//   node bench/window/run.mjs [--launches 10] [--settle-seconds 5] [--frame-seconds 8] [--program PATH]
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { longSession } from '../page/lib/live-room.mjs';
import { alive } from '../../tests/support/processes.mjs';
import { median, repoRoot, serviceClient, startProcess } from '../page/lib/stack.mjs';

const execFileAsync = promisify(execFile);
const LAUNCH_RATIO_TARGET = 1.2;
// All of the program's processes against the minimal program's, idle on the form.
const IDLE_MEMORY_TARGET = 0.5;
const LIVE_MEMORY_TARGET = 0.7;
const LIVE_MESSAGES = 10000;
// The sign-in button's colour as the page's style sheet paints it, and how many sampled pixels
// (every second pixel of every second row) of it make the form count as shown.
const BUTTON_COLOUR = '155dfc';
const BUTTON_PIXELS = 2000;
const LAUNCH_TIMEOUT_MS = 60_000;
// Colours that show each step of the way into a live room: the rooms list's "进入房间" buttons
// and the live layout's "结束并归档本局" (a small button of the header: 2 000 sampled pixels were
// more than it holds).
const ROOMS_COLOUR = '009966';
const LIVE_COLOUR = 'e7000b';
const LIVE_PIXELS = 600;
// One notch of the mouse wheel this often while the frames are counted.
const SCROLL_STEP_MS = 60;

function parseArgs(argv) {
  const options = { launches: 10, 'settle-seconds': 5, 'frame-seconds': 8, program: null };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i].replace(/^--/, '');
    if (name === 'program' && argv[i + 1]) {
      options.program = argv[++i];
      continue;
    }
    const value = Number(argv[++i]);
    if (!(name in options) || !Number.isFinite(value) || value <= 0) {
      throw new Error(
        `bad option ${argv[i - 1]}\nusage: run.mjs [--launches N] [--settle-seconds N] [--frame-seconds N] [--program PATH]`,
      );
    }
    options[name] = value;
  }
  return options;
}

const buildDir = process.env.LUMARO_BUILD_DIR ?? join(repoRoot, 'build/bench-window');
const programs = {
  lumaro: join(buildDir, 'host/src/app/lumaro'),
  probe: join(buildDir, 'bench/window/window_probe'),
  staticForm: join(buildDir, 'bench/window/static_form'),
  frameCounter: join(buildDir, 'bench/window/frame_counter'),
};

function serviceUrlOfBuild() {
  const cache = readFileSync(join(buildDir, 'CMakeCache.txt'), 'utf8');
  return /^LUMARO_SERVICE_URL:\w+=(.*)$/m.exec(cache)?.[1]?.trim() || 'http://127.0.0.1:8790';
}

/** The sign-in form of the console as a static page, with the page bundle's own style sheet. */
function referencePage() {
  const assets = join(buildDir, 'page-dist/assets');
  const css = readdirSync(assets).find((name) => name.startsWith('index-') && name.endsWith('.css'));
  const style = readFileSync(join(assets, css), 'utf8');
  const field =
    'h-12 w-full rounded-lg border border-gray-700 bg-gray-950 px-4 text-gray-100 placeholder:text-gray-500 focus:outline-none focus:ring-2 focus:ring-blue-500/50';
  const caption = 'mb-1.5 block text-xs font-medium text-gray-400';
  return `<!doctype html><html lang="zh-CN"><head><meta charset="UTF-8"><title>Lumaro AI 主持端</title><style>${style}</style></head>
<body><div id="root"><div class="flex min-h-screen items-center justify-center p-6">
<div class="w-full max-w-md rounded-2xl border border-gray-800 bg-gray-900/85 p-8 shadow-2xl shadow-black/30 backdrop-blur-sm">
<header class="mb-8 text-center"><h1 class="text-3xl font-bold text-white">Lumaro AI 主持端</h1>
<p class="mt-2 text-gray-400">登录后进入房间，准备资源并开始主持</p></header>
<form class="flex flex-col gap-4">
<label><span class="${caption}">手机号</span><input class="${field}" type="tel" placeholder="默认管理员手机号"></label>
<label><span class="${caption}">密码</span><input class="${field}" type="password" placeholder="默认管理员密码"></label>
<button type="submit" class="h-12 w-full rounded-lg bg-blue-600 font-medium text-white">登录</button></form>
<p class="mt-6 text-center text-sm text-gray-500">本机准备音频，场次数据连接 Nimbara 线上服务</p>
</div></div></div></body></html>`;
}

/** Launches `command` through window_probe; answers the time to the form and the program's pid. */
async function launchUntilForm(command) {
  const { stdout } = await execFileAsync(
    programs.probe,
    [BUTTON_COLOUR, String(BUTTON_PIXELS), String(LAUNCH_TIMEOUT_MS), '--', ...command],
    { timeout: LAUNCH_TIMEOUT_MS + 10_000 },
  ).catch((error) => ({ stdout: error.stdout ?? '' }));
  const ready = /^ready ([\d.]+) (\d+)$/m.exec(stdout);
  const pid = Number(ready?.[2] ?? /(\d+)\s*$/.exec(stdout)?.[1]);
  if (!ready) {
    if (pid) await stopProgram(pid);
    throw new Error(`${command[0]} showed no sign-in form within ${LAUNCH_TIMEOUT_MS} ms`);
  }
  return { ms: Number(ready[1]), pid };
}

/** SIGTERM to the program's process group (the probe started it as its leader), then waits. */
async function stopProgram(pid) {
  try {
    process.kill(-pid, 'SIGTERM');
  } catch {
    return;
  }
  for (let i = 0; i < 100 && alive(pid); i++) await new Promise((r) => setTimeout(r, 50));
  if (alive(pid)) process.kill(-pid, 'SIGKILL');
  // Its web and network processes end with it; give them a moment to go.
  await new Promise((r) => setTimeout(r, 300));
}

/** Every process under `pid` (itself included), with its name and resident bytes. */
function processTree(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      const ppid = Number(/^PPid:\s+(\d+)/m.exec(status)?.[1]);
      const rss = Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? 0) * 1024;
      const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? '';
      parents.set(Number(entry), { pid: Number(entry), ppid, rss, name });
    } catch {
      // gone meanwhile
    }
  }
  const tree = [];
  const visit = (at) => {
    const node = parents.get(at);
    if (!node) return;
    tree.push(node);
    for (const child of parents.values()) if (child.ppid === at) visit(child.pid);
  };
  visit(pid);
  return tree;
}

/** The anonymous part of a process's resident memory and its proportional share (PSS), in bytes. */
function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) * 1024;
    return { anonymous: field('Anonymous'), pss: field('Pss') };
  } catch {
    return { anonymous: 0, pss: 0 };
  }
}

/**
 * Resident memory by role: the UI process, the web processes, the network process, helpers;
 * with the anonymous part (the rest is mapped files: libraries, fonts) and the PSS of all.
 * LUMARO_WINDOW_SMAPS=DIR keeps each process's /proc/PID/smaps there, named after `label`.
 */
function memoryByRole(pid, label) {
  const roles = { ui: 0, web: 0, network: 0, helpers: 0 };
  const anonymous = { ui: 0, web: 0, network: 0, helpers: 0 };
  let pss = 0;
  for (const p of processTree(pid)) {
    const role =
      p.pid === pid
        ? 'ui'
        : p.name.startsWith('WebKitWebProces')
          ? 'web'
          : p.name.startsWith('WebKitNetworkPr')
            ? 'network'
            : 'helpers';
    const shares = rollup(p.pid);
    roles[role] += p.rss;
    anonymous[role] += shares.anonymous;
    pss += shares.pss;
    if (process.env.LUMARO_WINDOW_SMAPS && label) {
      try {
        writeFileSync(
          join(process.env.LUMARO_WINDOW_SMAPS, `${label}-${role}-${p.pid}.smaps`),
          readFileSync(`/proc/${p.pid}/smaps`),
        );
      } catch {
        // gone meanwhile
      }
    }
  }
  return {
    ...roles,
    anonymous,
    pss,
    total: roles.ui + roles.web + roles.network + roles.helpers,
  };
}

const mb = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;
const describe = (m) =>
  `UI ${mb(m.ui)} + web ${mb(m.web)} + network ${mb(m.network)} + helpers ${mb(m.helpers)} = ${mb(m.total)}`;
/** The anonymous part of each role and the PSS beside the resident figures. */
const describeParts = (m) =>
  `anonymous: UI ${mb(m.anonymous.ui)}, web ${mb(m.anonymous.web)}, network ${mb(m.anonymous.network)}, ` +
  `helpers ${mb(m.anonymous.helpers)}; the rest mapped files; PSS of all ${mb(m.pss)}`;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

function xdotool(...args) {
  return execFileAsync('xdotool', args);
}

/** Screen points of the window at 1440×960 in the top-left corner, as the program opens it. */
const POINTS = {
  // Empty page background left of the sign-in form.
  background: [100, 480],
  // The first room card's "进入房间" on the rooms list (room A01, the first of the seed).
  firstRoom: [340, 186],
  // Inside the live room's transcript (left column, below the header and the timer).
  transcript: [500, 600],
};

/** Waits until the screen shows `pixels` sampled pixels of `colour`; throws when it does not. */
async function waitForColour(colour, pixels, what, timeoutMs = 60_000) {
  const { stdout } = await execFileAsync(programs.probe, [colour, String(pixels), String(timeoutMs)], {
    timeout: timeoutMs + 10_000,
  }).catch((error) => ({ stdout: error.stdout ?? '' }));
  if (!/^ready /m.test(stdout)) {
    await screenshot(`failed-${what.replace(/\W+/g, '-')}`);
    throw new Error(`the window never showed ${what}`);
  }
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

/**
 * The frames the window presents while the transcript scrolls: the mouse wheel turns one
 * notch every SCROLL_STEP_MS, up for the first half of the time and down for the second,
 * while the page keeps polling; frame_counter counts what reaches the X screen.
 */
async function framesWhileScrolling(seconds) {
  const [x, y] = POINTS.transcript;
  await xdotool('mousemove', String(x), String(y));
  await pause(500);
  const notches = String(Math.max(1, Math.round((seconds * 1000) / SCROLL_STEP_MS / 2)));
  const counting = execFileAsync(programs.frameCounter, [String(seconds)], { timeout: seconds * 1000 + 30_000 });
  await xdotool('click', '--repeat', notches, '--delay', String(SCROLL_STEP_MS), '4');
  await xdotool('click', '--repeat', notches, '--delay', String(SCROLL_STEP_MS), '5');
  const { stdout } = await counting;
  const found = /^frames (\d+) intervals ([\d,]*)$/m.exec(stdout);
  if (!found) throw new Error(`frame_counter answered ${JSON.stringify(stdout)}`);
  const intervals = found[2]
    ? found[2]
        .split(',')
        .map(Number)
        .sort((a, b) => a - b)
    : [0];
  return {
    frames: Number(found[1]),
    fps: Number(found[1]) / seconds,
    median: median(intervals),
    p95: percentile(intervals, 95),
    max: intervals[intervals.length - 1],
  };
}

const describeFrames = (f, seconds) =>
  `${f.fps.toFixed(1)} fps (${f.frames} frames in ${seconds} s); frame interval median ${f.median} ms, ` +
  `p95 ${f.p95} ms, max ${f.max} ms`;

async function clickAt([x, y]) {
  await xdotool('mousemove', String(x), String(y), 'click', '1');
}

async function screenshot(name) {
  if (!process.env.LUMARO_WINDOW_SHOTS) return;
  await execFileAsync('import', ['-window', 'root', join(process.env.LUMARO_WINDOW_SHOTS, `${name}.png`)]);
}

/** Launch to the sign-in form, both programs in turns; prints each launch and the spread. */
async function measureLaunches(commands, options, summary) {
  // One untimed start of each, so that both find the same warm file caches.
  for (const command of Object.values(commands)) await stopProgram((await launchUntilForm(command)).pid);
  const times = { lumaro: [], reference: [] };
  for (let i = 0; i < options.launches; i++) {
    const order = i % 2 === 0 ? ['lumaro', 'reference'] : ['reference', 'lumaro'];
    const line = [];
    for (const name of order) {
      const { ms, pid } = await launchUntilForm(commands[name]);
      times[name].push(ms);
      line.push(`${name} ${ms.toFixed(0)} ms`);
      await stopProgram(pid);
    }
    console.log(`launch ${i + 1}: ${line.join(', ')}`);
  }
  for (const name of ['lumaro', 'reference']) {
    console.log(
      `launch to sign-in form, ${name}: min ${Math.min(...times[name]).toFixed(0)} ms, ` +
        `median ${median(times[name]).toFixed(0)} ms, max ${Math.max(...times[name]).toFixed(0)} ms`,
    );
  }
  summary.push(
    `launch to sign-in form: ${(median(times.lumaro) / median(times.reference)).toFixed(2)}x the minimal program ` +
      `(${median(times.lumaro).toFixed(0)} ms / ${median(times.reference).toFixed(0)} ms, medians of ${options.launches}) ` +
      `(target ≤ ${LAUNCH_RATIO_TARGET.toFixed(1)}x)`,
  );
}

/** The minimal program's resident memory, idle on its form after the settle time. */
async function referenceIdleMemory(command, settleMs) {
  const reference = await launchUntilForm(command);
  await pause(settleMs);
  const memory = memoryByRole(reference.pid, 'reference-idle');
  await stopProgram(reference.pid);
  console.log(`resident memory, minimal program idle on the form: ${describe(memory)} (${describeParts(memory)})`);
  return memory;
}

/** Signs in through the window's form and opens the first room, as a user would. */
async function signInAndOpenRoom() {
  // A click on the page's background, then Tab to the phone field and on to the password,
  // whatever the form's layout.
  await clickAt(POINTS.background);
  await xdotool('key', 'Tab');
  await xdotool('type', '--delay', '80', '13800000000');
  await xdotool('key', 'Tab');
  await xdotool('type', '--delay', '80', 'lumaro-dev');
  await xdotool('key', 'Return');
  await waitForColour(ROOMS_COLOUR, 2000, 'the rooms list');
  await screenshot('2-rooms');
  await clickAt(POINTS.firstRoom);
  await waitForColour(LIVE_COLOUR, LIVE_PIXELS, 'the live room');
}

/** The program's memory idle on the form and in a live room of a long session, then its frames. */
async function measureProgram(command, serviceUrl, options, referenceMemory, summary) {
  const settleMs = options['settle-seconds'] * 1000;
  const client = serviceClient(serviceUrl);
  await client.signIn();
  const session = await longSession(client, { messages: LIVE_MESSAGES, questions: 500 });
  const program = await launchUntilForm(command);
  try {
    await pause(settleMs);
    const idle = memoryByRole(program.pid, 'lumaro-idle');
    console.log(`resident memory, lumaro idle on the sign-in form: ${describe(idle)} (${describeParts(idle)})`);
    await screenshot('1-sign-in');
    await signInAndOpenRoom();
    // The live room polls every 1.5 s: let it take a few snapshots of the long session.
    await pause(Math.max(settleMs, 15_000));
    await screenshot('3-live');
    const live = memoryByRole(program.pid, 'lumaro-live');
    const runtime = await client.admin('GET', `/admin/game-sessions/${session.id}/runtime`);
    console.log(
      `resident memory, lumaro in the live room (session ${session.id}, ${runtime.messages.length} messages): ` +
        `${describe(live)} (${describeParts(live)})`,
    );
    const frameSeconds = options['frame-seconds'];
    const frames = await framesWhileScrolling(frameSeconds);
    await screenshot('4-scrolled');
    const share = (m) => (m.total / referenceMemory.total).toFixed(2);
    summary.push(
      `resident memory idle on the sign-in form / the minimal program: ${share(idle)} (${describe(idle)}) ` +
        `(target ≤ ${IDLE_MEMORY_TARGET})`,
    );
    summary.push(
      `resident memory in a live session of ${runtime.messages.length} messages / the minimal program: ${share(live)} ` +
        `(${describe(live)}) (target ≤ ${LIVE_MEMORY_TARGET})`,
    );
    summary.push(`frames while scrolling the live room: ${describeFrames(frames, frameSeconds)} (no target)`);
    summary.push(`resident memory of the minimal program: ${describe(referenceMemory)} (reference)`);
  } finally {
    await stopProgram(program.pid);
  }
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run bench/window/run.sh');
  const work = mkdtempSync(join(tmpdir(), 'lumaro-window-bench-'));
  const pagePath = join(work, 'form.html');
  writeFileSync(pagePath, referencePage());
  const serviceUrl = serviceUrlOfBuild();
  const port = new URL(serviceUrl).port;
  const service = await startProcess('devservice', join(repoRoot, 'devservice/bin/devservice'), ['--port', port]);
  const summary = [];
  try {
    const commands = { lumaro: [options.program ?? programs.lumaro], reference: [programs.staticForm, pagePath] };
    console.log(`program: ${commands.lumaro[0]}`);
    await measureLaunches(commands, options, summary);
    // Memory: the reference idle, then the program idle on the form and in a live room.
    const referenceMemory = await referenceIdleMemory(commands.reference, options['settle-seconds'] * 1000);
    await measureProgram(commands.lumaro, serviceUrl, options, referenceMemory, summary);
  } finally {
    await service.stop();
    rmSync(work, { recursive: true, force: true });
  }
  for (const line of summary) console.log(line);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
