// Starts the stand-in service: reads the settings, loads the seed, listens on 127.0.0.1 and
// prints one line when ready; SIGTERM and SIGINT end it cleanly.

import { SystemClock } from './clock.js';
import { listenHost, parseSettings, usage } from './settings.js';
import { defaultSeedPath, readSeedFile } from './catalog/seed.js';
import { ServiceState } from './state.js';
import { buildApp } from './app.js';
import { Autopilot } from './sessions/autopilot.js';

function fail(message: string): never {
  process.stderr.write(`devservice: ${message}\n`);
  process.exit(2);
}

async function main() {
  const parsed = parseSettings(process.argv.slice(2), process.env);
  if (!parsed.ok) fail(`${parsed.error}\n${usage}`);
  const settings = parsed.settings;
  const seed = readSeedFile(settings.seedFile ?? defaultSeedPath);
  if (!seed.ok) fail(seed.error);

  const clock = new SystemClock();
  const state = new ServiceState(clock, seed, {
    phone: settings.adminPhone,
    password: settings.adminPassword,
  });
  const app = buildApp(state);
  const ticker = setInterval(() => state.sessions.tick(), 250);
  const autopilot = settings.autopilot ? new Autopilot(state) : null;

  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    clearInterval(ticker);
    autopilot?.stop();
    // Connections still sending (a trickle fault, a large download) get a moment, not forever.
    const forced = setTimeout(() => process.exit(0), 3000);
    await app.close();
    clearTimeout(forced);
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);

  try {
    await app.listen({ host: listenHost, port: settings.port });
  } catch (err) {
    fail(`cannot listen on ${listenHost}:${settings.port}: ${(err as Error).message}`);
  }
  const address = app.server.address();
  const port = typeof address === 'object' && address ? address.port : settings.port;
  state.publicOrigin = `http://${listenHost}:${port}`;
  process.stdout.write(`listening on ${state.publicOrigin}\n`);
}

void main();
