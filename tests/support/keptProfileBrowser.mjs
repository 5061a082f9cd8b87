// Chromium started on a profile folder that outlives it, as the desktop program starts again on
// its own: launched as a process of its own (so that it can be killed with SIGKILL mid-game),
// reached over the DevTools protocol on a free loopback port, and its profile's local storage
// read from disk. The relaunch test and the relaunch benchmark use it.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

/** A TCP port on 127.0.0.1 that nothing listened on a moment ago. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() =>
        resolve(typeof address === "object" && address ? address.port : 0),
      );
    });
  });
}

/**
 * Starts `executable` headless on `profile` with `args` besides the common ones, and waits (up to
 * `limitMs`) until its DevTools endpoint answers; answers the child and the endpoint's address.
 */
export async function startOnProfile(
  executable,
  profile,
  args = [],
  limitMs = 30_000,
) {
  const port = await freePort();
  const child = spawn(
    executable,
    [
      "--headless=new",
      // Chromium refuses to start as root inside its sandbox; users of the console are not root.
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--hide-crash-restore-bubble",
      `--remote-debugging-port=${port}`,
      `--user-data-dir=${profile}`,
      ...args,
      "about:blank",
    ],
    { stdio: "ignore" },
  );
  const endpoint = `http://127.0.0.1:${port}`;
  const end = Date.now() + limitMs;
  for (;;) {
    const up = await fetch(`${endpoint}/json/version`).then(
      (r) => r.ok,
      () => false,
    );
    if (up) return { child, endpoint };
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(
        `the browser ended (${child.signalCode ?? child.exitCode}) before its DevTools endpoint answered`,
      );
    }
    if (Date.now() > end) {
      child.kill("SIGKILL");
      throw new Error(
        `the browser's DevTools endpoint did not answer within ${limitMs} ms`,
      );
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Kills the browser with SIGKILL, as a crash would end it; resolves once it is gone. */
export async function killHard(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGKILL");
  await exited;
}

/** Whether the browser has written `text` into the profile's local storage files. */
export function storedOnDisk(profile, text) {
  const folder = join(profile, "Default", "Local Storage", "leveldb");
  if (!existsSync(folder)) return false;
  const forms = [Buffer.from(text, "latin1"), Buffer.from(text, "utf16le")];
  return readdirSync(folder).some((name) => {
    const bytes = readFileSync(join(folder, name));
    return forms.some((form) => bytes.includes(form));
  });
}
