// Starting the desktop program under WebKit's WebDriver (WebKitWebDriver), for tests that
// drive its real web view. Run the tests through run.sh: it provides the Xvfb display and
// the private D-Bus session every real-window test needs.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, Capabilities } from 'selenium-webdriver';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');

// The page's own origin in the desktop program.
export const appOrigin = 'lumaro://localhost';

/** The title of the page's document, there once the page has loaded. */
export const pageTitle = 'Lumaro AI 主持端';

// The stand-in service listens where the build's service origin points: run.sh reads it from
// the build of the program under test (127.0.0.1:8790 unless that build says otherwise).
export const serviceUrl = process.env.LUMARO_SERVICE_URL ?? 'http://127.0.0.1:8790';
const servicePort = Number(new URL(serviceUrl).port);

export function lumaroBinary() {
  const binary = process.env.LUMARO_BINARY ?? path.join(repoRoot, 'build/webdriver/host/src/app/lumaro');
  if (!existsSync(binary)) {
    throw new Error(`lumaro is not built at ${binary}: run scripts/build.sh webdriver (or set LUMARO_BINARY)`);
  }
  return binary;
}

function requireTestEnvironment() {
  if (!process.env.DISPLAY || !process.env.DBUS_SESSION_BUS_ADDRESS || !process.env.LUMARO_TEST_HOME) {
    throw new Error('run the WebKit tests through tests/webkit/run.sh (Xvfb and a private D-Bus session)');
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

async function waitFor(what, check, limitMs) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${what} did not come up within ${limitMs} ms`);
}

// A child process whose output is kept for error messages and which is ended on stop.
function startProcess(name, command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  let output = '';
  const keep = (chunk) => {
    output = (output + chunk.toString()).slice(-8000);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    name,
    child,
    exited,
    output: () => output,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return exited;
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      const result = await exited;
      clearTimeout(timer);
      return result;
    },
  };
}

// Starts the stand-in service (devservice) on 127.0.0.1:port and resolves to
// { url, stop() }. The default port is the one the build's page calls; when something
// already listens there it is used as it is (and stop() leaves it running), and the run says
// so: whatever else talks to that stand-in changes what the tests see. Port 0 picks a free
// port, for tests that call the service directly.
export async function startService({ port = servicePort, args = [] } = {}) {
  if (port !== 0 && (await portAnswers(port))) {
    console.error(`# using the stand-in that already listens on 127.0.0.1:${port}`);
    return { url: `http://127.0.0.1:${port}`, stop: async () => {} };
  }
  const binary = path.join(repoRoot, 'devservice/bin/devservice');
  if (!existsSync(binary)) throw new Error(`the stand-in service is missing at ${binary}`);
  const service = startProcess('devservice', binary, ['--port', String(port), ...args]);
  let url;
  await waitFor(
    'devservice',
    async () => {
      url = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(service.output())?.[1];
      return url !== undefined;
    },
    60000,
  ).catch(async (error) => {
    await service.stop();
    throw new Error(`${error.message}\n${service.output()}`);
  });
  return { url, stop: () => service.stop() };
}

/**
 * Launches lumaro through WebKitWebDriver and returns a session on its web view:
 *   const session = await startLumaroSession({ service: true });
 *   await session.driver.get(session.url('/rooms'));
 *   ...
 *   await session.stop();
 * Options: service (start the stand-in service when nothing listens on its port),
 * binary (the lumaro to launch).
 */
export async function startLumaroSession({ service = false, binary = lumaroBinary() } = {}) {
  requireTestEnvironment();
  const started = [];
  const stopAll = async () => {
    for (const handle of started.reverse()) await handle.stop();
  };
  try {
    if (service) started.push(await startService());
    const port = await freePort();
    const webdriver = startProcess('WebKitWebDriver', 'WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1']);
    started.push(webdriver);
    await waitFor('WebKitWebDriver', () => portAnswers(port), 20000).catch((error) => {
      throw new Error(`${error.message}\n${webdriver.output()}`);
    });

    const capabilities = new Capabilities({
      browserName: 'lumaro',
      'webkitgtk:browserOptions': { binary, args: [] },
    });
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    const session = {
      driver,
      url: (pathname = '/') => `${appOrigin}${pathname}`,
      async stop() {
        try {
          await driver.quit();
        } catch (error) {
          // Ending the session closes the one window, which quits the program; the driver may
          // then find the window already gone. Nothing else is expected here.
          if (error.name !== 'NoSuchWindowError') throw error;
        } finally {
          await stopAll();
        }
      },
    };
    return session;
  } catch (error) {
    await stopAll();
    throw error;
  }
}
