#!/usr/bin/env node
// Relaunch benchmark: a game runs in the console page (production bundle served by
// lumaro-devshell, headless Debian chromium on a profile of its own, the stand-in service); in
// the middle of a line the browser is killed with SIGKILL and started again on the same profile,
// the rooms list's "继续主持" is pressed as soon as it shows, and the time from the new launch
// until the stand-in sees the interrupted line claimed again is measured (the media cache is warm
// by then). Reference, in the same rounds: the time from the launch until the rooms list offers
// the room (start, stored-token check, the room's check), which the console cannot shorten.
//   node bench/page/relaunch.mjs [--rounds 5]
// The shell comes from LUMARO_BUILD_DIR (default build/debug); the service runs on the port its
// page bundle was built for, which must be free.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  ADMIN,
  chromiumPath,
  median,
  playwright,
  serviceClient,
  startStack,
} from "./lib/stack.mjs";
import {
  killHard,
  startOnProfile,
  storedOnDisk,
} from "../../tests/support/keptProfileBrowser.mjs";

const TARGET_S = 10;
const ROOM_ID = 10;
const ROOM = "A10 雾港厅";
const LINE =
  "各位请注意，山庄的钟楼刚刚敲过十二下，管家说今晚的客人里有一位并不是受邀而来，请大家回忆一下自己今天下午都在什么地方，又见过哪些人。".repeat(
    4,
  );
// Kill once the line has played this long and the browser has written the page's record of it
// to disk (it writes local storage some time after a change).
const KILL_AFTER_MS = 3_000;

const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 5;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, check, limitMs = 60_000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check().catch(() => undefined);
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited ${limitMs} ms for ${what}`);
    await pause(50);
  }
}

/** Chromium on `profile`, reached over the DevTools protocol; answers its process and first page. */
async function launch(chromium, profile) {
  const { child, endpoint } = await startOnProfile(chromiumPath(), profile, [
    "--disable-gpu",
    "--autoplay-policy=no-user-gesture-required",
  ]);
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  return {
    child,
    browser,
    page: context.pages()[0] ?? (await context.newPage()),
  };
}

/** Signs in, prepares and starts a game in the room; answers its session id. */
async function startGame(page, pageUrl, client) {
  await page.goto(pageUrl);
  await page.getByPlaceholder("默认管理员手机号").fill(ADMIN.phone);
  await page.getByPlaceholder("默认管理员密码").fill(ADMIN.password);
  await page.getByRole("button", { name: "登录", exact: true }).click();
  const card = page
    .locator("article")
    .filter({ has: page.getByRole("heading", { name: ROOM }) });
  await card.getByRole("link", { name: "进入房间" }).click();
  await page.getByRole("button", { name: "准备游戏" }).click();
  await page.getByText("音频已就绪").waitFor({ timeout: 60_000 });
  const sessions = await client.dev("GET", "/sessions");
  const id = sessions.filter((s) => s.roomId === ROOM_ID).at(-1).gameSessionId;
  await client.dev("POST", `/sessions/${id}/table/ready`);
  await page.getByRole("button", { name: /开始游戏/ }).click();
  return id;
}

/** One kill in the middle of a line and one relaunch: answers both times in seconds. */
async function round(chromium, window, profile, pageUrl, client, id, n) {
  const log = () => client.dev("GET", `/sessions/${id}/playback-log`);
  await client.dev("POST", `/sessions/${id}/say`, {
    text: `${LINE}（第 ${n} 遍）`,
  });
  const line = await until("the line queued", async () =>
    (await client.dev("GET", `/sessions/${id}`)).queue.find((item) =>
      item.text.endsWith(`（第 ${n} 遍）`),
    ),
  );
  await until(
    "the line playing",
    async () =>
      (await log()).some(
        (e) =>
          e.audioId === line.audioId && (e.positionMs ?? 0) >= KILL_AFTER_MS,
      ),
    120_000,
  );
  const leaseToken = await window.page.evaluate(
    (session) =>
      JSON.parse(localStorage.getItem("lumaro_console_voice_sessions") ?? "{}")[
        session
      ]?.cue?.leaseToken,
    String(id),
  );
  await until(
    "the line written to disk",
    async () => leaseToken && storedOnDisk(profile, leaseToken),
    120_000,
  );
  await killHard(window.child);
  const logged = (await log()).length;

  const launched = performance.now();
  const next = await launch(chromium, profile);
  await next.page.goto(pageUrl);
  const offer = next.page.getByRole("link", { name: `继续主持：${ROOM}` });
  await offer.waitFor({ timeout: 60_000 });
  const offered = performance.now();
  await offer.click();
  await until("the line claimed again", async () =>
    (await log())
      .slice(logged)
      .some((e) => e.audioId === line.audioId && e.operation === "claim"),
  );
  const playing = performance.now();
  return {
    window: next,
    offerS: (offered - launched) / 1000,
    playingS: (playing - launched) / 1000,
  };
}

async function main() {
  const { chromium } = await playwright();
  const stack = await startStack();
  const work = mkdtempSync(join(tmpdir(), "lumaro-relaunch-bench-"));
  const profile = join(work, "profile");
  const client = serviceClient(stack.serviceUrl);
  let window = await launch(chromium, profile);
  const offers = [];
  const playing = [];
  try {
    const id = await startGame(window.page, stack.pageUrl, client);
    for (let n = 1; n <= rounds; n++) {
      const result = await round(
        chromium,
        window,
        profile,
        stack.pageUrl,
        client,
        id,
        n,
      );
      window = result.window;
      offers.push(result.offerS);
      playing.push(result.playingS);
      console.log(
        `round ${n}: rooms list offer ${result.offerS.toFixed(2)} s, line playing ${result.playingS.toFixed(2)} s`,
      );
    }
  } finally {
    await window.browser.close().catch(() => undefined);
    window.child.kill("SIGKILL");
    await stack.stop();
    rmSync(work, { recursive: true, force: true });
  }
  const offerMedian = median(offers);
  const playingMedian = median(playing);
  console.log(
    `relaunch_to_rooms_offer: ${offerMedian.toFixed(2)} s (reference)`,
  );
  console.log(
    `relaunch_to_playing / relaunch_to_rooms_offer: ${(playingMedian / offerMedian).toFixed(2)} (no target)`,
  );
  console.log(
    `relaunch_to_playing: ${playingMedian.toFixed(2)} s (target ≤ ${TARGET_S} s)`,
  );
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
