#!/usr/bin/env node
// Page benchmark: the production bundle served by lumaro-devshell against the stand-in service,
// in headless Debian chromium. Prints the bundle's bytes, the time to an interactive login form
// (against a static reference page), the scripting time of snapshot updates on a live room with a
// long transcript, and the heap after many polls; the figures with targets come last.
//   node bench/page/run.mjs [--loads 15] [--updates 50] [--polls 2000] [--messages 10000]
//     [--questions 500] [--short-messages 600] [--short-questions 100] [--entries 5]
//     [--traced-updates 20] [--login-only]
// The live room is measured on a long session and, in turns with it, on a short one: the ratio
// of the two shows how the cost grows with the game's length. --login-only stops after the
// bundle's bytes and the login form, skipping the live room.
// The shell comes from LUMARO_BUILD_DIR (default build/debug); the service runs on the port its
// page bundle was built for, which must be free.
import { measureBundle, UP_FRONT_BUDGET } from './lib/bundle.mjs';
import { measureLogin, startReferenceServer } from './lib/login.mjs';
import { PARTS, traceParts } from './lib/breakdown.mjs';
import { timeEntries } from './lib/entry.mjs';
import {
  longSession,
  measureHeap,
  measureParse,
  measureUpdates,
  openLiveRoom,
  transcriptDom,
} from './lib/live-room.mjs';
import { chromiumPath, median, percentile, playwright, serviceClient, startStack } from './lib/stack.mjs';

const UPDATE_P95_TARGET_MS = 16;
const LOGIN_RATIO_TARGET = 2.0;
// However long the session, the transcript holds about one screen of rows in the document.
const TRANSCRIPT_ELEMENTS_TARGET = 400;
const HEAP_GROWTH_TARGET = 1.1;
const HEAP_EARLY_POLL = 100;
// The long session against the short one, measured in the same run.
const LENGTH_RATIO_TARGET = 1.2;
const ENTRY_RATIO_TARGET = 1.5;
const SHORT_ROOM_ID = 2;

function parseArgs(argv) {
  const options = {
    loads: 15,
    updates: 50,
    polls: 2000,
    messages: 10000,
    questions: 500,
    'short-messages': 600,
    'short-questions': 100,
    entries: 5,
    'traced-updates': 20,
    loginOnly: false,
  };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--login-only') {
      options.loginOnly = true;
      continue;
    }
    const name = argv[i].replace(/^--/, '');
    const value = Number(argv[++i]);
    if (!(name in options) || name === 'loginOnly' || !Number.isInteger(value) || value <= 0) {
      throw new Error(
        `bad option ${argv[i - 1]}\nusage: run.mjs [--loads N] [--updates N] [--polls N] [--messages N] ` +
          '[--questions N] [--short-messages N] [--short-questions N] [--entries N] [--traced-updates N] [--login-only]',
      );
    }
    options[name] = value;
  }
  if (options.polls <= HEAP_EARLY_POLL) throw new Error(`--polls must be above ${HEAP_EARLY_POLL}`);
  return options;
}

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const ms = (value) => `${value.toFixed(1)} ms`;

/** Signs in and writes the long session (room 1) and the short one (room 2). */
async function writeSessions(stack, options) {
  const client = serviceClient(stack.serviceUrl);
  const signIn = await client.signIn();
  const long = await longSession(client, options);
  const short = await longSession(client, {
    messages: options['short-messages'],
    questions: options['short-questions'],
    roomId: SHORT_ROOM_ID,
  });
  for (const [name, session, messages, questions] of [
    ['long', long, options.messages, options.questions],
    ['short', short, options['short-messages'], options['short-questions']],
  ]) {
    console.log(
      `${name} session ${session.id} in room ${session.roomId}: ${messages} messages and ${questions} questions, ` +
        `runtime answer ${kb(session.bytes)}`,
    );
  }
  return { client, signIn, long, short };
}

/** Milliseconds for the service to answer a session's runtime in full, fetched by Node: median of 5. */
async function answerTime(client, session) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const started = performance.now();
    await client.admin('GET', `/admin/game-sessions/${session.id}/runtime`);
    times.push(performance.now() - started);
  }
  return median(times);
}

/** Entering each room from the rooms list, in turns, and the long one against the short one. */
async function measureEntries(browser, stack, { client, signIn, long, short }, options, summary) {
  const [longTimes, shortTimes] = await timeEntries(browser, {
    pageUrl: stack.pageUrl,
    signIn,
    rooms: [long, short].map(({ roomId, lastLine }) => ({ roomId, lastLine })),
    rounds: options.entries,
  });
  for (const [name, times] of [['long', longTimes], ['short', shortTimes]]) {
    console.log(
      `entering the ${name} session's room until its transcript is drawn: min ${ms(Math.min(...times))}, ` +
        `median ${ms(median(times))}, max ${ms(Math.max(...times))} over ${times.length} entries`,
    );
  }
  // For reference: how much of the difference is the service's answer and its transfer alone.
  const [longAnswer, shortAnswer] = [await answerTime(client, long), await answerTime(client, short)];
  summary.push(
    `entering a running room, ${options.messages} / ${options['short-messages']} messages: ` +
      `${(median(longTimes) / median(shortTimes)).toFixed(2)} (medians ${ms(median(longTimes))} / ${ms(median(shortTimes))}; ` +
      `the runtime answer alone, fetched and parsed by Node: ${ms(longAnswer)} / ${ms(shortAnswer)}) ` +
      `(target ≤ ${ENTRY_RATIO_TARGET})`,
  );
}

/** The spread of each measured part of the snapshot updates. */
function printUpdates(updates) {
  for (const [label, key] of [
    ['scripting', 'scriptMs'],
    ['whole tasks', 'taskMs'],
    ['layout', 'layoutMs'],
    ['style', 'styleMs'],
  ]) {
    const values = updates.map((u) => u[key]);
    console.log(
      `snapshot update ${label}: min ${ms(Math.min(...values))}, median ${ms(median(values))}, ` +
        `p95 ${ms(percentile(values, 95))}, max ${ms(Math.max(...values))}`,
    );
  }
}

/**
 * The runtime answer's parse and a poll's fetch on the page's own thread, as references: the
 * page itself fetches and parses its feeds in a worker, so neither is part of the update's tasks.
 */
async function measurePollCost(room, stack, signIn, session) {
  const parse = await measureParse(room, {
    serviceUrl: stack.serviceUrl,
    token: signIn.token,
    sessionId: session.id,
  });
  const parseMedian = median(parse.times);
  console.log(
    `runtime answer JSON.parse alone (${kb(parse.bytes)}, one evaluation a run, as task time): min ${ms(Math.min(...parse.times))}, ` +
      `median ${ms(parseMedian)}, max ${ms(Math.max(...parse.times))} over ${parse.times.length} runs`,
  );
  const fetchMedian = median(parse.fetches);
  console.log(
    `both answers of a poll fetched and parsed by the page, nothing drawn: min ${ms(Math.min(...parse.fetches))}, ` +
      `median ${ms(fetchMedian)} over ${parse.fetches.length} runs (task time)`,
  );
  return { parseMedian, fetchMedian };
}

/** The summary lines of the updates and of the transcript's size. */
function summariseUpdates(summary, { script, tasks, shortTasks, pollCost, dom, lines, options }) {
  summary.push(
    `snapshot update scripting p95: ${ms(percentile(script, 95))} (median ${ms(median(script))}, ` +
      `${options.updates} updates) (no target)`,
  );
  summary.push(
    `snapshot update whole tasks p95: ${ms(percentile(tasks, 95))} (median ${ms(median(tasks))}; ` +
      `on the page's thread for reference: JSON.parse of the answer alone median ${ms(pollCost.parseMedian)}, both answers fetched and parsed ` +
      `${ms(pollCost.fetchMedian)}) (target ≤ ${UPDATE_P95_TARGET_MS} ms)`,
  );
  summary.push(
    `snapshot update whole tasks p95, ${options.messages} / ${options['short-messages']} messages: ` +
      `${(percentile(tasks, 95) / percentile(shortTasks, 95)).toFixed(2)} ` +
      `(${ms(percentile(tasks, 95))} / ${ms(percentile(shortTasks, 95))}, updates in turns) (target ≤ ${LENGTH_RATIO_TARGET})`,
  );
  summary.push(`transcript elements: ${dom.elements} for ${lines} lines (target ≤ ${TRANSCRIPT_ELEMENTS_TARGET})`);
}

/** The heap early and after many polls, with its growth between the two. */
async function measurePollHeap(room, client, sessionId, options, summary) {
  const heap = await measureHeap(room, client, sessionId, [HEAP_EARLY_POLL, options.polls]);
  const early = heap.get(HEAP_EARLY_POLL);
  const late = heap.get(options.polls);
  for (const [poll, r] of heap) {
    console.log(
      `heap after ${poll} polls: JavaScript heap in use ${kb(r.used)}; snapshot ${kb(r.snapshot.total)}, ` +
        `of which ${kb(r.snapshot.inspectorNetwork)} in ${r.snapshot.inspectorRecords} inspector network records; ` +
        `${r.nodes} DOM nodes, ${r.listeners} listeners`,
    );
  }
  console.log(
    `JavaScript heap in use after ${options.polls} polls / after ${HEAP_EARLY_POLL}: ` +
      `${(late.used / early.used).toFixed(3)} (inspector records included)`,
  );
  summary.push(
    `heap after ${options.polls} polls / after ${HEAP_EARLY_POLL}: ` +
      `${(late.snapshot.page / early.snapshot.page).toFixed(3)} (${kb(late.snapshot.page)} / ${kb(early.snapshot.page)}, ` +
      `snapshot without the inspector's records) (target ≤ ${HEAP_GROWTH_TARGET.toFixed(2)})`,
  );
}

/** Updates of the long and the short room in turns, so that the machine's load falls on both alike. */
async function updatesInTurns(longRoom, shortRoom, client, sessions, count) {
  const long = [];
  const short = [];
  for (let i = 0; i < count; i++) {
    long.push(...(await measureUpdates(longRoom, client, sessions.long.id, 1, i)));
    short.push(...(await measureUpdates(shortRoom, client, sessions.short.id, 1, i)));
  }
  return { long, short };
}

/** Where the main thread's time goes over more updates of the long room, under a trace. */
async function measureBreakdown(browser, room, client, sessionId, options, summary) {
  const count = options['traced-updates'];
  const { whole, parts } = await traceParts(browser, room.page, () =>
    measureUpdates(room, client, sessionId, count, options.updates),
  );
  const share = (part) =>
    `${part} ${((100 * parts.get(part)) / whole).toFixed(1)} % (${ms(parts.get(part) / count)})`;
  const named = [...PARTS.map(([part]) => part), 'other'];
  summary.push(
    `snapshot update main thread under a trace, ${count} updates: ${ms(whole / count)} an update; ` +
      `${named.map(share).join(', ')} (no target)`,
  );
}

/** The live rooms: snapshot updates, the transcript's size and the heap after many polls. */
async function measureLiveRooms(browser, stack, options, summary) {
  const sessions = await writeSessions(stack, options);
  const { client, signIn } = sessions;
  await measureEntries(browser, stack, sessions, options, summary);
  const room = await openLiveRoom(browser, { pageUrl: stack.pageUrl, session: sessions.long, signIn });
  const shortRoom = await openLiveRoom(browser, { pageUrl: stack.pageUrl, session: sessions.short, signIn });
  const updates = await updatesInTurns(room, shortRoom, client, sessions, options.updates);
  await shortRoom.context.close();
  printUpdates(updates.long);
  const script = updates.long.map((u) => u.scriptMs);
  const tasks = updates.long.map((u) => u.taskMs);
  const shortTasks = updates.short.map((u) => u.taskMs);
  console.log(
    `short session, snapshot update whole tasks: median ${ms(median(shortTasks))}, p95 ${ms(percentile(shortTasks, 95))}`,
  );
  await measureBreakdown(browser, room, client, sessions.long.id, options, summary);
  const pollCost = await measurePollCost(room, stack, signIn, sessions.long);
  const dom = await transcriptDom(room);
  const lines = sessions.long.lines + options.updates + options['traced-updates'];
  console.log(
    `transcript: ${dom.rows} rows drawn of ${lines}, ${dom.elements} elements; ` +
      `${dom.document} elements in the document`,
  );
  summariseUpdates(summary, { script, tasks, shortTasks, pollCost, dom, lines, options });
  await measurePollHeap(room, client, sessions.long.id, options, summary);
  await room.context.close();
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const { chromium } = await playwright();
  const stack = await startStack();
  const summary = [];
  let reference = null;
  let browser = null;
  try {
    reference = await startReferenceServer();
    browser = await chromium.launch({
      executablePath: chromiumPath(),
      headless: true,
    });
    console.log(`page: ${stack.pageUrl} (shell ${stack.build.binary}), service ${stack.serviceUrl}`);

    const bundle = await measureBundle(stack.pageUrl, stack.build.pageDist);
    console.log('bundle (bytes as served; gzip -9 for comparison):');
    for (const row of bundle.rows) {
      console.log(`  ${String(row.raw).padStart(8)}  ${String(row.gzip).padStart(7)} gz  ${row.name}  (${row.kind})`);
    }
    console.log(`  up front (index.html): ${bundle.upFrontRaw} bytes, ${bundle.upFrontGzip} gzipped`);
    if (bundle.missingPages.length) console.log(`  pages without their own chunk: ${bundle.missingPages.join(', ')}`);
    summary.push(
      `up front: ${bundle.upFrontRaw} bytes raw (${kb(bundle.upFrontRaw)}; main chunk ${bundle.main.raw}) ` +
        `(target ≤ ${UP_FRONT_BUDGET})`,
    );

    const login = await measureLogin(browser, stack.pageUrl, reference.url, options.loads);
    const pageReady = login.page.map((l) => l.ready);
    const refReady = login.reference.map((l) => l.ready);
    console.log(
      `login form: min ${ms(Math.min(...pageReady))}, median ${ms(median(pageReady))}, max ${ms(Math.max(...pageReady))} ` +
        `over ${options.loads} cold loads; DOMContentLoaded median ${ms(median(login.page.map((l) => l.domContentLoaded)))}`,
    );
    console.log(`static reference form: min ${ms(Math.min(...refReady))}, median ${ms(median(refReady))}`);
    summary.push(
      `login form interactive: ${ms(median(pageReady))} median, ${ms(Math.min(...pageReady))} min; ` +
        `${(median(pageReady) / median(refReady)).toFixed(2)}x the static reference (${ms(median(refReady))}) ` +
        `(target ≤ ${LOGIN_RATIO_TARGET.toFixed(1)}x)`,
    );

    if (!options.loginOnly) await measureLiveRooms(browser, stack, options, summary);
  } finally {
    await browser?.close();
    await reference?.stop();
    await stack.stop();
  }
  for (const line of summary) console.log(line);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
