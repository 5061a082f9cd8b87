#!/usr/bin/env node
// Short games back to back on one page, driven step by step through the stand-in's control API
// (no autopilot), with a heap snapshot between games, to see what of the page's heap grows with
// games. Each game: prepare, the table gets ready, start, two recorded host lines, the floor to a
// player and back, a public question, the end. The fake microphone hears speech every few
// seconds, as in the soak.
//   node tests/soak/heap-games.mjs [--games 20] [--snapshots 2,10,20] [--out DIR] [--retainers A,B]
//     [--cross-end N,M] (in games N and M the game ends while a transcription upload is held)
// Writes DIR/summary-<game>.json (self size and count per node type and name) for each game in
// --snapshots and prints the classes that grew most from one to the next; after the last game,
// the shortest chains of references that keep objects of the --retainers classes alive.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ADMIN, playwright, serviceClient, startStack } from '../../bench/page/lib/stack.mjs';
import { heapRetainerPaths, heapSnapshotSizes, heapSnapshotSummary } from '../../bench/page/lib/heap.mjs';
import { writeSpeechWav } from '../support/speechWav.mjs';
import { FailureWatch } from './watch.mjs';
import {
  ROOM,
  gameCompleted,
  launchFakeMicBrowser,
  openWatchedPage,
  prepareOnPage,
  startOnPage,
  waitFor,
  waitForStartEnabled,
} from './games.mjs';

function parseArgs(argv) {
  const options = { games: 20, snapshots: '2,10,20', out: join(tmpdir(), 'lumaro-heap-games'), retainers: '', 'cross-end': '' };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in options)) throw new Error(`bad option ${argv[i]}`);
    options[name] = argv[i + 1];
  }
  return {
    games: Number(options.games),
    snapshots: new Set(String(options.snapshots).split(',').map(Number)),
    out: options.out,
    retainers: options.retainers ? options.retainers.split(',') : [],
    crossEnd: new Set(String(options['cross-end']).split(',').filter(Boolean).map(Number)),
  };
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(2)} MiB`;

const queueDone = (client, id) => async () =>
  (await client.dev('GET', `/sessions/${id}`)).queue.every((item) => item.status === 'finished');

async function playOneGame(page, client, log, crossEnd = false) {
  const { id, start } = await prepareOnPage(page, client);
  await client.dev('POST', `/sessions/${id}/table/ready`);
  await waitForStartEnabled(page, { timeout: 120_000, polling: 200 });
  await startOnPage(page, start);
  await waitFor(queueDone(client, id), 60_000);
  const { runtime } = await client.dev('GET', `/sessions/${id}`);
  const players = runtime.participants.filter((p) => p.enteredAt);
  await client.dev('POST', `/sessions/${id}/say`, { text: '请各位注意听线索。', recording: true });
  await waitFor(queueDone(client, id), 60_000);
  // Let the microphone hear an utterance or two between the host's lines.
  await new Promise((resolve) => setTimeout(resolve, 7000));
  await client.dev('POST', `/sessions/${id}/floor`, { participantId: players[0].participantId });
  await new Promise((resolve) => setTimeout(resolve, 2000));
  await client.dev('POST', `/sessions/${id}/floor`, { participantId: null });
  await client.dev('POST', `/sessions/${id}/questions`, { participantId: players[0].participantId, text: '门是锁着的吗？' });
  await client.dev('POST', `/sessions/${id}/say`, { text: '时间快到了。', recording: true });
  await waitFor(queueDone(client, id), 60_000);
  if (crossEnd) {
    // The game ends while a transcription upload is on its way: the service holds the next one.
    await client.dev('POST', '/faults', {
      route: '/admin/game-sessions/*/voice/transcribe',
      method: 'POST',
      kind: 'delay',
      delayMs: 4000,
    });
    await page.waitForRequest((r) => r.url().endsWith('/voice/transcribe'), { timeout: 30_000 });
    log(`session ${id}: a transcription upload is held; the game ends`);
  }
  await client.dev('POST', `/sessions/${id}/end`);
  await gameCompleted(page, 60_000);
  await page
    .getByRole('region', { name: '语音面板' })
    .getByText('本场已结束，采集和播放已停止')
    .waitFor({ timeout: 120_000 });
  const { inputs } = await client.dev('GET', `/sessions/${id}/voice-inputs`);
  await page.getByRole('button', { name: '准备下一场' }).click();
  log(`session ${id}: ${inputs.length} voice inputs`);
  return id;
}

function diff(before, after) {
  const rows = [];
  for (const [key, b] of Object.entries(after)) {
    const a = before[key] ?? { size: 0, count: 0 };
    rows.push({ key, size: b.size - a.size, count: b.count - a.count, total: b.size });
  }
  for (const [key, a] of Object.entries(before)) {
    if (!(key in after)) rows.push({ key, size: -a.size, count: -a.count, total: 0 });
  }
  return rows.sort((x, y) => Math.abs(y.size) - Math.abs(x.size));
}

async function main() {
  const { games, snapshots, out, retainers, crossEnd } = parseArgs(process.argv.slice(2));
  mkdirSync(out, { recursive: true });
  const workDir = mkdtempSync(join(tmpdir(), 'lumaro-heap-games-'));
  const wav = join(workDir, 'speech.wav');
  writeSpeechWav(wav, { seconds: 6, speechSeconds: 1.5 });
  const { chromium } = await playwright();
  const stack = await startStack();
  const started = Date.now();
  const log = (line) => console.log(`[${((Date.now() - started) / 1000).toFixed(0).padStart(4)} s] ${line}`);
  const watch = new FailureWatch('注入的故障', log);
  let browser = null;
  const summaries = new Map();
  const readings = [];
  try {
    browser = await launchFakeMicBrowser(chromium, wav);
    const { context, page } = await openWatchedPage(browser, watch);
    const client = serviceClient(stack.serviceUrl);
    // Every refused voice call, with the session's state when the answer came.
    page.on('response', async (response) => {
      const url = response.url();
      if (response.status() !== 409 || !/\/voice\//.test(url)) return;
      const match = /game-sessions\/(\d+)/.exec(url);
      const state = match ? await client.dev('GET', `/sessions/${match[1]}`).catch(() => null) : null;
      const reason = await response
        .json()
        .then((envelope) => envelope?.msg ?? '')
        .catch(() => '');
      const path = new URL(url).pathname;
      watch.refused(path, reason);
      log(`409 ${response.request().method()} ${path}: ${reason} (session ${state?.runtime?.session?.status ?? '?'})`);
    });
    page.on('pageerror', (error) => watch.record('pageerror', `${error.name}: ${error.message}`));
    const cdp = await context.newCDPSession(page);

    await page.goto(`${stack.pageUrl}/`);
    await page.getByPlaceholder('默认管理员手机号').fill(ADMIN.phone);
    await page.getByPlaceholder('默认管理员密码').fill(ADMIN.password);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await page.getByRole('heading', { name: '房间管理' }).waitFor();
    const card = page.getByRole('article').filter({ has: page.getByRole('heading', { name: ROOM.name }) });
    await card.getByRole('link', { name: '进入房间' }).click();
    await page.getByRole('checkbox', { name: '不使用麦克风' }).uncheck();

    for (let game = 1; game <= games; game++) {
      await playOneGame(page, client, log, crossEnd.has(game));
      const sizes = await heapSnapshotSizes(cdp);
      readings.push(sizes);
      log(
        `game ${game}: page heap ${mib(sizes.page)} (objects ${mib(sizes.objects)}, code ${mib(sizes.code)}), ` +
          `all ${mib(sizes.total)}, ${sizes.inspectorRecords} inspector records`,
      );
      if (snapshots.has(game)) {
        const summary = await heapSnapshotSummary(cdp);
        summaries.set(game, summary);
        writeFileSync(join(out, `summary-${game}.json`), JSON.stringify(summary));
      }
    }
    // Why objects of the named classes are still alive after the last game.
    for (const name of retainers) {
      for (const path of await heapRetainerPaths(cdp, name, 4)) log(`retained ${name}: ${path}`);
    }
  } finally {
    await browser?.close();
    await stack.stop();
    rmSync(workDir, { recursive: true, force: true });
  }
  for (const part of ['page', 'objects', 'code']) {
    console.log(`${part} between games (MiB): ${readings.map((r) => (r[part] / 1048576).toFixed(2)).join(' ')}`);
  }
  watch.matchCrossings();
  console.log(`failures: ${watch.other.map((f) => f.text).join(' | ') || 'none'}`);
  for (const f of watch.expected) console.log(`expected failure: ${f.text} (${f.refusal})`);
  const marks = [...summaries.keys()].sort((a, b) => a - b);
  for (let i = 1; i < marks.length; i++) {
    const rows = diff(summaries.get(marks[i - 1]), summaries.get(marks[i]));
    console.log(`\ngrowth game ${marks[i - 1]} -> ${marks[i]} (bytes, count, total now):`);
    for (const row of rows.slice(0, 40)) console.log(`  ${String(row.size).padStart(9)} ${String(row.count).padStart(7)} ${String(row.total).padStart(10)}  ${row.key}`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
