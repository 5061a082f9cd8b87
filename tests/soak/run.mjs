#!/usr/bin/env node
// Soak: the console plays game after game for a set time, as a host at the desk would, with the
// stand-in on autopilot and a fake microphone that hears speech every few seconds. It watches
// every failure the page shows, the loopback shell's resident memory and the page's heap, and
// every line of each game's playback queue. Each game's first voice input is refused once (503);
// every text the page sends as voice input must land exactly once.
//   node tests/soak/run.mjs [--minutes 15] [--sample-seconds 20]
//   node tests/soak/run.mjs --long-game [--messages 10000] [--pace-minutes 45] [--sample-seconds 20]
// --long-game plays one game fast instead (see long-game.mjs) until it holds --messages messages,
// which must take at most 60 minutes; the page's objects may grow only as fast as the session's
// data: their ratio to the runtime answer's size at the end against the same after 1 000 messages.
// The shell comes from LUMARO_BUILD_DIR (default build/debug); the service runs on the port its
// page bundle was built for, which must be free. Exit status 1 when a check fails.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  ADMIN,
  playwright,
  residentBytes,
  serviceClient,
  startStack,
} from '../../bench/page/lib/stack.mjs';
import { heapSnapshotSizes } from '../../bench/page/lib/heap.mjs';
import { writeSpeechWav } from '../support/speechWav.mjs';
import { FailureWatch } from './watch.mjs';
import {
  ROOM,
  gameCompleted,
  launchFakeMicBrowser,
  openWatchedPage,
  playedGame,
  prepareOnPage,
  refuseFirstVoiceInput,
  startOnPage,
  waitFor,
  waitForStartEnabled,
} from './games.mjs';
import { EARLY_MESSAGES, playLongGame } from './long-game.mjs';

const FLAT_LIMIT = 1.1;
/** The last game's reading between games against the second game's: growth must level off. */
const LEVEL_LIMIT = 1.05;
const INJECTED_MESSAGE = '注入的故障';

/** The long game's limit: the game must hold its messages within this many minutes. */
const LONG_GAME_MINUTES = 60;

function parseArgs(argv) {
  const options = { minutes: 15, 'sample-seconds': 20, messages: 10000, 'pace-minutes': 45 };
  let longGame = false;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--long-game') {
      longGame = true;
      continue;
    }
    const name = argv[i].replace(/^--/, '');
    const value = Number(argv[++i]);
    if (!(name in options) || !Number.isFinite(value) || value <= 0) {
      throw new Error(
        `bad option ${argv[i - 1]}\nusage: run.mjs [--minutes N] [--sample-seconds N]\n` +
          '       run.mjs --long-game [--messages N] [--pace-minutes N] [--sample-seconds N]',
      );
    }
    options[name] = value;
  }
  return {
    minutes: longGame ? LONG_GAME_MINUTES : options.minutes,
    sampleMs: options['sample-seconds'] * 1000,
    longGame: longGame ? { messages: options.messages, paceMinutes: options['pace-minutes'] } : null,
  };
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const minutesSince = (start) => (Date.now() - start) / 60_000;

/**
 * Readings of the shell's resident memory and of the page's heap after forced collection: the
 * whole heap as the snapshot sums it (`heapAll`), without the inspector's records of the page's
 * requests (`heap`), which the automation keeps and production never has, and of that the
 * engine's compiled code (`code`) and the page's own objects (`objects`, what is judged).
 */
class Sampler {
  samples = [];
  // One heap snapshot at a time: the chunks of two would mix on the one session.
  queue = Promise.resolve();
  constructor(cdp, shellPid, start) {
    this.cdp = cdp;
    this.shellPid = shellPid;
    this.start = start;
  }
  take(label) {
    const taken = this.queue.then(() => this.takeNow(label));
    this.queue = taken.catch(() => {});
    return taken;
  }
  async takeNow(label) {
    const sizes = await heapSnapshotSizes(this.cdp);
    const sample = {
      minute: minutesSince(this.start),
      label,
      rss: residentBytes(this.shellPid),
      heap: sizes.page,
      heapAll: sizes.total,
      code: sizes.code,
      objects: sizes.objects,
      inspectorRecords: sizes.inspectorRecords,
    };
    this.samples.push(sample);
    return sample;
  }
  /** The largest periodic reading after the first minute against the first one after it. */
  flatness(key) {
    const later = this.samples.filter((s) => s.minute >= 1 && s.label === 'periodic');
    if (later.length < 2) return null;
    const first = later[0][key];
    const max = Math.max(...later.map((s) => s[key]));
    const min = Math.min(...later.map((s) => s[key]));
    return { first, max, min, last: later.at(-1)[key], ratio: max / first, count: later.length };
  }
}

async function signIn(page, pageUrl) {
  await page.goto(`${pageUrl}/`);
  await page.getByPlaceholder('默认管理员手机号').fill(ADMIN.phone);
  await page.getByPlaceholder('默认管理员密码').fill(ADMIN.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.getByRole('heading', { name: '房间管理' }).waitFor();
}

/**
 * One game from "准备游戏" to "准备下一场"; answers the session id, its final queue and how its
 * voice inputs fared: `sentKeys` are the keys of every voice input the page sent for it.
 */
async function playOneGame(page, client, log, sentKeys) {
  const { id, start } = await prepareOnPage(page, client);
  log(`session ${id}: prepared, waiting for the media and the table`);
  await waitForStartEnabled(page, { timeout: 180_000, polling: 500 });
  // The button counts tablets that hold the package; the service also wants every seat taken, so
  // the host waits for the players to finish choosing their roles, as seen at the table.
  await waitFor(async () => {
    const { runtime } = await client.dev('GET', `/sessions/${id}`);
    return runtime.package.content.seats.every((seat) =>
      runtime.participants.some((p) => p.seatId === seat.seatId && p.enteredAt),
    );
  }, 180_000);
  // The first voice input of the game is refused once.
  const fault = await refuseFirstVoiceInput(client, id);
  await startOnPage(page, start);
  log(`session ${id}: running`);
  await gameCompleted(page, 600_000);
  const game = await playedGame(page, client, { id, fault, sentKeys, timeoutMs: 300_000 });
  log(
    `session ${id}: ${game.status}, ${game.queue.length} lines, ${game.inputs} voice inputs ` +
      `(${game.requests} requests; the injected refusal ${game.faultHit ? 'hit' : 'not hit'})`,
  );
  await page.getByRole('button', { name: '准备下一场' }).click();
  return game;
}

/** While a game runs, a feed answers 503 once now and then; the page must show it and recover. */
function scheduleInjections(client, start, minutes, log) {
  const routes = ['/admin/game-sessions/*/runtime', '/admin/game-sessions/*/decisions'];
  let count = 0;
  let stopped = false;
  const tick = async () => {
    if (stopped) return;
    try {
      const sessions = await client.dev('GET', '/sessions');
      const running = sessions.some((s) => s.roomId === ROOM.id && s.status === 'running');
      if (running && minutesSince(start) < minutes) {
        const route = routes[count % routes.length];
        await client.dev('POST', '/faults', { route, method: 'GET', kind: 'status', status: 503 });
        count++;
        log(`injected a 503 on ${route}`);
      }
    } catch (error) {
      log(`injection skipped: ${error.message}`);
    }
  };
  const timer = setInterval(tick, 150_000);
  return {
    get count() {
      return count;
    },
    stop() {
      stopped = true;
      clearInterval(timer);
    },
  };
}

/** The long game's figures: its time and the page's objects against the session's data. */
function longGameGrowth(game, problems) {
  const { early, late } = game.memory;
  if (game.playedMinutes > LONG_GAME_MINUTES) problems.push(`the game took more than ${LONG_GAME_MINUTES} minutes`);
  if (!early) {
    problems.push(`no reading after ${EARLY_MESSAGES} messages`);
    return null;
  }
  const growth = late.ratio / early.ratio;
  if (growth > FLAT_LIMIT) problems.push("page's objects grow faster than the session's data");
  const reading = (r) => `${mib(r.objects)} / ${mib(r.answerBytes)} = ${r.ratio.toFixed(2)} at ${r.messages} messages`;
  return (
    `long game: ${late.messages} messages in ${game.playedMinutes.toFixed(1)} min (target ≤ ${LONG_GAME_MINUTES}); ` +
    `page's objects / runtime answer, end / after ${EARLY_MESSAGES} messages: ${growth.toFixed(3)} ` +
    `(${reading(late)}; ${reading(early)}) (target ≤ ${FLAT_LIMIT.toFixed(2)})`
  );
}

async function main() {
  const { minutes, sampleMs, longGame } = parseArgs(process.argv.slice(2));
  const workDir = mkdtempSync(join(tmpdir(), 'lumaro-soak-'));
  const wav = join(workDir, 'speech.wav');
  // Six seconds a loop, a second and a half of it speech: one utterance every six seconds.
  writeSpeechWav(wav, { seconds: 6, speechSeconds: 1.5 });
  const { chromium } = await playwright();
  // The long game's table is played by the soak itself.
  const stack = await startStack({ serviceArgs: longGame ? [] : ['--autopilot'] });
  const start = Date.now();
  const log = (line) => console.log(`[${minutesSince(start).toFixed(1).padStart(5)} min] ${line}`);
  const watch = new FailureWatch(INJECTED_MESSAGE, log);
  const games = [];
  let browser = null;
  let injections = null;
  let sampler = null;
  let sampleTimer = null;
  try {
    browser = await launchFakeMicBrowser(chromium, wav);
    const { context, page } = await openWatchedPage(browser, watch);
    // Keys of the voice inputs the page sends, per session.
    const sentKeys = new Map();
    page.on('request', (request) => {
      const match = /\/game-sessions\/(\d+)\/voice\/input$/.exec(request.url());
      if (!match || request.method() !== 'POST') return;
      const id = Number(match[1]);
      const key = JSON.parse(request.postData() ?? '{}').idempotencyKey;
      sentKeys.set(id, [...(sentKeys.get(id) ?? []), key]);
    });
    // Every refused voice upload with the service's reason, to tell a crossing from a fault.
    page.on('response', async (response) => {
      const path = new URL(response.url()).pathname;
      if (response.status() !== 409 || !/\/voice\/(transcribe|audio)$/.test(path)) return;
      const reason = await response
        .json()
        .then((envelope) => envelope?.msg ?? '')
        .catch(() => '');
      log(`voice upload refused (409) ${path}: ${reason}`);
      watch.refused(path, reason);
    });
    page.on('pageerror', (error) => watch.record('pageerror', `${error.name}: ${error.message}`));
    page.on('crash', () => watch.record('crash', 'Error: the page crashed'));
    const cdp = await context.newCDPSession(page);
    const client = serviceClient(stack.serviceUrl);

    await signIn(page, stack.pageUrl);
    const card = page.getByRole('article').filter({ has: page.getByRole('heading', { name: ROOM.name }) });
    await card.getByRole('link', { name: '进入房间' }).click();
    await page.getByRole('checkbox', { name: '不使用麦克风' }).uncheck();
    log(
      `page ${stack.pageUrl}, service ${stack.serviceUrl} (${longGame ? 'table played by the soak' : 'autopilot'}), ` +
        `shell pid ${stack.shell.pid}`,
    );

    sampler = new Sampler(cdp, stack.shell.pid, start);
    const sample = async () => {
      try {
        const s = await sampler.take('periodic');
        log(
          `shell RSS ${mib(s.rss)}, page heap ${mib(s.heap)}: objects ${mib(s.objects)}, code ${mib(s.code)} ` +
            `(${mib(s.heapAll)} with ${s.inspectorRecords} inspector network records)`,
        );
      } catch (error) {
        log(`sample skipped: ${error.message}`);
      }
    };
    await sample();
    sampleTimer = setInterval(sample, sampleMs);
    injections = scheduleInjections(client, start, minutes, log);

    if (longGame) games.push(await playLongGame(page, { client, sampler, log, sentKeys }, longGame));
    while (!longGame && minutesSince(start) < minutes) {
      games.push(await playOneGame(page, client, log, sentKeys));
      // The same moment of every game: back on the empty room, before the next preparation.
      const s = await sampler.take('between games');
      log(
        `between games: shell RSS ${mib(s.rss)}, page heap ${mib(s.heap)}: objects ${mib(s.objects)}, ` +
          `code ${mib(s.code)} (${mib(s.heapAll)} in all)`,
      );
    }
  } finally {
    clearInterval(sampleTimer);
    injections?.stop();
    await browser?.close();
    await stack.stop();
    rmSync(workDir, { recursive: true, force: true });
  }

  watch.matchCrossings();
  const lines = games.flatMap((g) => g.queue);
  const unfinished = lines.filter((item) => item.status !== 'finished');
  const rss = sampler.flatness('rss');
  const heap = sampler.flatness('heap');
  const objects = sampler.flatness('objects');
  const heapAll = sampler.flatness('heapAll');
  const between = sampler.samples.filter((s) => s.label === 'between games');
  const problems = [];
  if (games.some((g) => g.status !== 'completed')) problems.push('a game did not complete');
  if (unfinished.length) problems.push(`${unfinished.length} lines not finished`);
  if (watch.other.length) problems.push(`${watch.other.length} failures that were not injected`);
  const missing = games.flatMap((g) => g.missing);
  const duplicated = games.flatMap((g) => g.duplicated);
  const hits = games.filter((g) => g.faultHit).length;
  if (missing.length) problems.push(`${missing.length} voice inputs sent but never filed`);
  if (duplicated.length) problems.push(`${duplicated.length} voice inputs filed more than once`);
  if (hits === 0) problems.push('no injected voice-input refusal was hit');
  if (!rss || rss.ratio > FLAT_LIMIT) problems.push('shell RSS not flat');
  // A long game's page holds ever more of the session, so its objects are judged against the
  // session's data instead.
  const growth = longGame ? longGameGrowth(games[0], problems) : null;
  if (!longGame && (!objects || objects.ratio > FLAT_LIMIT)) problems.push("page's objects not flat");
  // Game 1 warms caches and compiles code; the second game's reading is the baseline.
  const levelling = (key) => (between.length >= 3 ? between.at(-1)[key] / between[1][key] : null);
  const rssLevel = levelling('rss');
  const heapLevel = levelling('heap');
  const objectsLevel = levelling('objects');
  const codeLevel = levelling('code');
  if (rssLevel !== null && rssLevel > LEVEL_LIMIT) problems.push('shell RSS still growing between games');
  if (objectsLevel !== null && objectsLevel > LEVEL_LIMIT) problems.push("page's objects still growing between games");

  console.log(`failures not injected: ${watch.other.map((f) => `${f.role}: ${f.text}`).join(' | ') || 'none'}`);
  for (const f of watch.expected) console.log(`expected failure: ${f.text} (a transcription crossed the end: ${f.refusal})`);
  for (const item of unfinished) console.log(`unfinished line: ${item.status} · ${item.text}`);
  console.log(
    `soak: ${minutesSince(start).toFixed(1)} min, ${games.length} games, ${lines.length} lines, ` +
      `${games.reduce((n, g) => n + g.inputs, 0)} voice inputs, ${injections?.count ?? 0} faults injected`,
  );
  console.log(
    `failures shown: ${watch.injected.length} injected, ${watch.expected.length} crossings of a game's end, ` +
      `${watch.other.length} other (target 0 other)`,
  );
  console.log(`lines finished: ${lines.length - unfinished.length}/${lines.length} (target all)`);
  console.log(
    `voice inputs: ${games.reduce((n, g) => n + g.requests, 0)} requests, ` +
      `${games.reduce((n, g) => n + g.inputs, 0)} filed, ${missing.length} never filed, ` +
      `${duplicated.length} filed twice (target 0 and 0); injected refusals hit in ${hits}/${games.length} games`,
  );
  console.log(`between games, page heap: ${between.map((s) => mib(s.heap)).join(', ')}`);
  console.log(`between games, page's objects: ${between.map((s) => mib(s.objects)).join(', ')}`);
  console.log(`between games, compiled code: ${between.map((s) => mib(s.code)).join(', ')}`);
  console.log(`between games, shell RSS: ${between.map((s) => mib(s.rss)).join(', ')}`);
  for (const [name, f, target] of [
    ['page heap with the inspector records', heapAll, '(not judged: the automation keeps them)'],
    ['shell RSS', rss, `(target ≤ ${FLAT_LIMIT.toFixed(2)})`],
    ['page heap with compiled code', heap, "(not judged: the engine's code)"],
    [
      "page's objects",
      objects,
      longGame ? '(not judged in a long game: the page holds ever more of it)' : `(target ≤ ${FLAT_LIMIT.toFixed(2)})`,
    ],
  ]) {
    console.log(
      f
        ? `${name} after minute 1: first ${mib(f.first)}, min ${mib(f.min)}, max ${mib(f.max)}, last ${mib(f.last)}, ` +
            `max/first ${f.ratio.toFixed(3)} over ${f.count} samples ${target}`
        : `${name}: too few samples after minute 1`,
    );
  }
  for (const [name, ratio, judged] of [
    ['shell RSS', rssLevel, true],
    ['page heap with compiled code', heapLevel, false],
    ['compiled code', codeLevel, false],
    ["page's objects", objectsLevel, true],
  ]) {
    const target = judged ? `(target ≤ ${LEVEL_LIMIT.toFixed(2)})` : '(not judged)';
    console.log(
      ratio === null
        ? `${name} levelling: fewer than 3 games`
        : `${name} levelling, last game / game 2: ${ratio.toFixed(3)} ${target}`,
    );
  }
  if (growth) console.log(growth);
  console.log(`soak result: ${problems.length ? `FAILED (${problems.join('; ')})` : 'passed'}`);
  process.exitCode = problems.length ? 1 : 0;
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
