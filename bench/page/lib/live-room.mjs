// The live room page with a long transcript: the stand-in's session gets its messages and
// questions through the control API, the page follows it through its own polling feeds, and the
// page's timers run under Playwright's clock so that each poll happens exactly when asked for.
import { randomUUID } from "node:crypto";
import { heapSnapshotSizes } from "./heap.mjs";

const ROOM_ID = 1;
const POLL_MS = 1500;

/** Runs `count` calls with at most `width` of them outstanding. */
async function inBatches(count, width, call) {
  let next = 0;
  const worker = async () => {
    while (next < count) await call(next++);
  };
  await Promise.all(Array.from({ length: width }, worker));
}

/** A new running session of room `roomId`, with a timed activity that outlasts the run. */
async function runningSession(client, roomId) {
  const ref = await client.admin(
    "POST",
    `/admin/rooms/${roomId}/game-sessions/prepare`,
    {
      idempotencyKey: randomUUID(),
    },
  );
  const id = ref.gameSessionId;
  await client.dev("POST", `/sessions/${id}/table/ready`);
  const ready = await client.admin("GET", `/admin/game-sessions/${id}/runtime`);
  await client.admin("POST", `/admin/game-sessions/${id}/control`, {
    operation: "start",
    expectedRevision: ready.session.revision,
    idempotencyKey: randomUUID(),
  });
  // A timed activity whose countdown changes with the service's clock, and outlasts the run.
  await client.dev("POST", `/sessions/${id}/activities`, {
    durationMs: 6 * 3600 * 1000,
  });
  return id;
}

/**
 * A running session of room `roomId` (default 1) holding exactly `messages` messages and
 * `questions` questions.
 */
export async function longSession(
  client,
  { messages, questions, roomId = ROOM_ID },
) {
  const id = await runningSession(client, roomId);
  // Every question is answered by a message of the AI host; plain lines fill up the rest.
  await inBatches(questions, 8, (i) =>
    client.dev("POST", `/sessions/${id}/questions`, {
      text: `第 ${i + 1} 个问题：案发当晚谁最后一个离开书房，门锁是否被人动过？`,
      type: i % 3 === 0 ? "private_chat" : "public",
    }),
  );
  const after = await client.admin("GET", `/admin/game-sessions/${id}/runtime`);
  const lines = messages - after.messages.length;
  if (lines < 0)
    throw new Error(
      `the session already holds ${after.messages.length} messages`,
    );
  await inBatches(lines, 8, (i) =>
    client.dev("POST", `/sessions/${id}/say`, {
      text: `主持人旁白第 ${i + 1} 句：雨越下越大，港口的灯一盏接一盏熄灭。`,
    }),
  );
  const runtime = await client.admin(
    "GET",
    `/admin/game-sessions/${id}/runtime`,
  );
  if (
    runtime.messages.length !== messages ||
    runtime.questions.length !== questions
  ) {
    throw new Error(
      `session holds ${runtime.messages.length} messages and ${runtime.questions.length} questions`,
    );
  }
  return {
    id,
    roomId,
    // The transcript's newest line: every question is answered, so the last message is last.
    lastLine: runtime.messages.at(-1).text,
    revision: runtime.session.revision,
    bytes: Buffer.byteLength(JSON.stringify(runtime)),
    // Every question is answered once, so each message and each question is one transcript line.
    lines: runtime.messages.length + runtime.questions.length,
  };
}

/** A desk-sized zh-CN browser context whose pages start signed in with `signIn`. */
export async function signedInContext(browser, signIn) {
  const context = await browser.newContext({
    locale: "zh-CN",
    viewport: { width: 1440, height: 960 },
  });
  await context.addInitScript(
    ({ token, user }) => {
      localStorage.setItem("lumaro_console_token", token);
      localStorage.setItem("lumaro_console_user", JSON.stringify(user));
    },
    { token: signIn.token, user: signIn.user },
  );
  return context;
}

/**
 * A signed-in page on the live room console of `session`'s room, its timers under Playwright's
 * clock, paused.
 */
export async function openLiveRoom(browser, { pageUrl, session, signIn }) {
  const roomId = session.roomId ?? ROOM_ID;
  const context = await signedInContext(browser, signIn);
  const page = await context.newPage();
  await page.clock.install();
  await page.goto(`${pageUrl}/`);
  await page.getByRole("heading", { name: "房间管理" }).waitFor();
  // The production bundle exposes no router: enter the room through its card's link.
  await page.locator(`a[href="/room-entry/${roomId}"]`).click();
  await page
    .getByText(`版本：v${session.revision}`)
    .waitFor({ timeout: 60_000 });
  await page.getByText("游戏进行中").first().waitFor();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 100);
  return { context, page, cdp };
}

async function metrics(cdp) {
  const { metrics: list } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// In the page: resolves once the awaited text is on screen (the revision chip) or the activity
// timer line no longer reads `timerWas`, then after `hops` more turns of the task queue (React's
// scheduler posts its work through a message channel, so its queued work has run by then). Waits
// by DOM mutations and message-channel turns, never by the page's timers, which run under the
// fake clock. The channel is closed afterwards: an open port with a listener is never collected,
// and would show as growth in the heap readings.
function inPageSettle({ text, timerWas, hops }) {
  const timerLine = () =>
    [...document.querySelectorAll("li")].find((li) =>
      li.textContent.includes("AI 根据实际完成情况推进"),
    )?.textContent ?? null;
  const ready = () =>
    (text === null || document.body.textContent.includes(text)) &&
    (timerWas === null || timerLine() !== timerWas);
  const afterTurns = (resolve) => {
    const channel = new MessageChannel();
    let left = hops;
    channel.port1.onmessage = () => {
      if (--left > 0) return channel.port2.postMessage(0);
      channel.port1.close();
      resolve(timerLine());
    };
    channel.port2.postMessage(0);
  };
  return new Promise((resolve) => {
    if (ready()) return afterTurns(resolve);
    const observer = new MutationObserver(() => {
      if (!ready()) return;
      observer.disconnect();
      afterTurns(resolve);
    });
    observer.observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
}

/** Answers the activity timer's line once the awaited change is on screen and the page is idle. */
function settle(page, { text = null, timerWas = null, hops = 2 } = {}) {
  return page.evaluate(inPageSettle, { text, timerWas, hops });
}

/**
 * One tick of the polling feeds: advance the page's clock by one period, then wait for the tick's
 * effect (`shown`: the runtime answer on screen, so the runtime feed is idle again) and for every
 * feed request of the tick to have been answered in full. A feed whose previous answer is still
 * being handled skips a tick; no request of its own is then awaited, and by the next tick its
 * answer has been read too.
 */
async function pollOnce(page, sessionId, shown) {
  const base = `/admin/game-sessions/${sessionId}/`;
  const feed = (request) => {
    const path =
      request.method() === "GET" ? new URL(request.url()).pathname : "";
    return path === base + "runtime" || path === base + "decisions"
      ? path.slice(base.length)
      : null;
  };
  const answered = [];
  const asked = new Set();
  const onRequest = (request) => {
    const name = feed(request);
    if (name === null) return;
    asked.add(name);
    answered.push(
      page.waitForEvent("requestfinished", {
        predicate: (done) => done === request,
        timeout: 30_000,
      }),
    );
  };
  page.on("request", onRequest);
  let effect;
  try {
    await page.clock.runFor(POLL_MS);
    effect = await shown;
    if (!asked.has("runtime"))
      throw new Error("the tick asked for no runtime answer");
    await Promise.all(answered);
  } finally {
    page.off("request", onRequest);
  }
  return effect;
}

/**
 * `updates` snapshot updates, each bringing one more line of the AI host: the page's scripting
 * time for each (Performance.getMetrics ScriptDuration delta: the page's own scripts, not the
 * ones that the benchmark evaluates), and the whole main-thread task time (TaskDuration delta:
 * also JSON parsing, style, layout, and the benchmark's small waiting script), from the clock tick
 * that starts the poll until the new revision is on screen and the queued work has run.
 */
export async function measureUpdates(
  { page, cdp },
  client,
  sessionId,
  updates,
  first = 0,
) {
  const rows = [];
  for (let i = first; i < first + updates; i++) {
    const { runtime } = await client.dev("POST", `/sessions/${sessionId}/say`, {
      text: `第 ${i + 1} 次更新：新的线索出现在走廊尽头。`,
    });
    const revision = runtime.session.revision;
    const before = await metrics(cdp);
    await pollOnce(
      page,
      sessionId,
      settle(page, { text: `版本：v${revision}` }),
    );
    const after = await metrics(cdp);
    rows.push({
      scriptMs: (after.ScriptDuration - before.ScriptDuration) * 1000,
      taskMs: (after.TaskDuration - before.TaskDuration) * 1000,
      layoutMs: (after.LayoutDuration - before.LayoutDuration) * 1000,
      styleMs: (after.RecalcStyleDuration - before.RecalcStyleDuration) * 1000,
    });
  }
  return rows;
}

/** The JavaScript heap in use, and the heap snapshot's sums (see heap.mjs), after collection. */
async function heapAfterGc(cdp) {
  const snapshot = await heapSnapshotSizes(cdp);
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  const m = await metrics(cdp);
  return {
    used: usedSize,
    snapshot,
    nodes: m.Nodes,
    listeners: m.JSEventListeners,
  };
}

/**
 * Polls that bring the same session again and again, with the service's clock one second further
 * each time, so that only the activity's remaining time changes: heap readings after `marks`
 * polls, each after forced garbage collection.
 */
export async function measureHeap({ page, cdp }, client, sessionId, marks) {
  const readings = new Map();
  const last = Math.max(...marks);
  let timer = await settle(page, { hops: 1 });
  if (timer === null) throw new Error("the live room shows no activity timer");
  for (let poll = 1; poll <= last; poll++) {
    await client.dev("POST", "/clock/advance", { ms: 1000 });
    timer = await pollOnce(page, sessionId, settle(page, { timerWas: timer }));
    if (marks.includes(poll)) readings.set(poll, await heapAfterGc(cdp));
  }
  return readings;
}

/**
 * The cost of parsing the runtime answer alone: the page fetches the answer's text once, then
 * each run is one evaluation of `JSON.parse` on it, timed as main-thread task time (the page's
 * own clock runs under the benchmark's fake clock).
 */
export async function measureParse(
  { page, cdp },
  { serviceUrl, token, sessionId, runs = 30 },
) {
  const bytes = await page.evaluate(
    async ({ url, token }) => {
      const response = await fetch(url, {
        headers: { Authorization: `Bearer ${token}` },
      });
      const body = await response.arrayBuffer();
      window.__benchRuntimeText = new TextDecoder().decode(body);
      return body.byteLength;
    },
    { url: `${serviceUrl}/admin/game-sessions/${sessionId}/runtime`, token },
  );
  const times = [];
  for (let i = 0; i < runs; i++) {
    const before = await metrics(cdp);
    await page.evaluate(() => void JSON.parse(window.__benchRuntimeText));
    const after = await metrics(cdp);
    times.push((after.TaskDuration - before.TaskDuration) * 1000);
  }
  await page.evaluate(() => delete window.__benchRuntimeText);
  // The whole fetch of both answers of a poll as the page's API client makes it (response body
  // read and parsed as JSON), with nothing drawn: the floor of a poll's main-thread work.
  const fetches = [];
  for (let i = 0; i < Math.min(runs, 15); i++) {
    const before = await metrics(cdp);
    await page.evaluate(
      async ({ base, token }) => {
        const get = (suffix) =>
          fetch(base + suffix, {
            headers: { Authorization: `Bearer ${token}` },
          }).then((r) => r.json());
        await Promise.all([get("runtime"), get("decisions")]);
      },
      { base: `${serviceUrl}/admin/game-sessions/${sessionId}/`, token },
    );
    const after = await metrics(cdp);
    fetches.push((after.TaskDuration - before.TaskDuration) * 1000);
  }
  return { bytes, times, fetches };
}

/** Elements inside the transcript, rows drawn, and elements in the whole document. */
export async function transcriptDom({ page }) {
  return page.evaluate(() => {
    const region = document.querySelector('section[aria-label="对话字幕"]');
    const rows = region?.querySelectorAll(".whitespace-pre-wrap").length ?? 0;
    return {
      elements: region ? region.querySelectorAll("*").length : 0,
      rows,
      document: document.querySelectorAll("*").length,
    };
  });
}
