#!/usr/bin/env node
// Scripted smoke run of the real executable: start it on a free port, sign in, list rooms,
// prepare a session, read the runtime, download every asset and check its hash, make the table
// ready through the control API, then start → pause → resume → stop, and end it with SIGTERM.

import { spawn } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const executable = resolve(dirname(fileURLToPath(import.meta.url)), '../bin/devservice');
const phone = '13700000009';
const password = 'smoke-password';
let checks = 0;

function check(condition, what) {
  if (!condition) throw new Error(`smoke: ${what}`);
  checks++;
}

function start() {
  const child = spawn(
    executable,
    ['--port', '0', '--admin-phone', phone, '--admin-password', password],
    {
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  let stdout = '';
  const ready = new Promise((resolveReady, rejectReady) => {
    const timer = setTimeout(
      () => rejectReady(new Error('smoke: no listening line within 60 s')),
      60000,
    );
    child.stdout.on('data', (d) => {
      stdout += d;
      const match = /^listening on (http:\/\/127\.0\.0\.1:(\d+))\n/.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolveReady(match[1]);
      }
    });
    child.on('exit', (code) => rejectReady(new Error(`smoke: service exited early with ${code}`)));
  });
  return { child, ready, output: () => stdout };
}

/** An envelope client of the service; `signIn` fills the bearer token of later calls. */
function client(base) {
  const session = { token: '' };
  session.call = async (method, path, body, headers = {}) => {
    const res = await fetch(base + path, {
      method,
      headers: {
        'Content-Type': 'application/json',
        ...(session.token ? { Authorization: `Bearer ${session.token}` } : {}),
        ...headers,
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const envelope = await res.json();
    return { status: res.status, ...envelope };
  };
  return session;
}

async function signIn(session) {
  const refused = await session.call('POST', '/auth/login', { phone, password: 'lumaro-dev' });
  check(
    refused.status === 401 && refused.code !== 'SUCCESS',
    'the default password is refused when another is set',
  );
  const login = await session.call('POST', '/auth/login', { phone, password });
  check(login.code === 'SUCCESS' && login.data.token, 'login');
  session.token = login.data.token;
  const me = await session.call('GET', '/auth/me');
  check(me.data.phone === phone, 'current user');
}

/** The rooms list's pages; answers a room bound to a script. */
async function roomWithScript({ call }) {
  const rooms = await call('GET', '/admin/rooms?page=1&pageSize=20');
  check(rooms.data.total === 45 && rooms.data.items.length === 20, 'rooms page 1 of 45');
  const last = await call('GET', '/admin/rooms?page=3&pageSize=20');
  check(last.data.items.length === 5, 'rooms page 3');
  const room = rooms.data.items.find((r) => r.scriptId);
  check(room, 'a room with a script');
  return room;
}

/** Prepares the room's session twice with one key; answers the session's id. */
async function prepareSession({ call }, room) {
  const key = randomUUID();
  const prepared = await call('POST', `/admin/rooms/${room.id}/game-sessions/prepare`, {
    idempotencyKey: key,
  });
  check(prepared.code === 'SUCCESS', 'prepare');
  const id = prepared.data.gameSessionId;
  const repeat = await call('POST', `/admin/rooms/${room.id}/game-sessions/prepare`, {
    idempotencyKey: key,
  });
  check(repeat.data.gameSessionId === id, 'prepare is idempotent');
  return id;
}

/** Every media file of the session's package: its type, size and hash. */
async function checkMedia(base, { call, token }, id) {
  const runtime = await call('GET', `/admin/game-sessions/${id}/runtime`);
  check(
    runtime.data.session.gameSessionId === id && runtime.data.session.status === 'preparing',
    'runtime',
  );
  check(/^[a-f0-9]{64}$/.test(runtime.data.package.contentHash), 'content hash');
  let assets = 0;
  for (const doc of runtime.data.package.content.documents) {
    for (const media of doc.media ?? []) {
      const res = await fetch(
        `${base}/admin/game-sessions/${id}/documents/${encodeURIComponent(doc.documentId)}/media/${media.assetId}`,
        { headers: { Authorization: `Bearer ${token}` } },
      );
      const bytes = Buffer.from(await res.arrayBuffer());
      check(
        res.status === 200 && res.headers.get('content-type') === media.mimeType,
        `media ${media.assetId} answer`,
      );
      check(bytes.length === media.byteSize, `media ${media.assetId} size`);
      check(
        createHash('sha256').update(bytes).digest('hex') === media.assetId,
        `media ${media.assetId} hash`,
      );
      assets++;
    }
  }
  check(assets > 0, 'the package has media');
}

/** The table made ready through the control API, then start → pause → resume → stop. */
async function runSession(base, { call }, id) {
  for (const step of ['enter', 'prepare', 'seat']) {
    const res = await fetch(`${base}/__dev/sessions/${id}/tablets/${step}`, { method: 'POST' });
    check(res.status === 200, `tablets ${step}`);
  }

  let revision = (await call('GET', `/admin/game-sessions/${id}/runtime`)).data.session.revision;
  for (const [operation, status] of [
    ['start', 'running'],
    ['pause', 'paused'],
    ['resume', 'running'],
    ['stop', 'stopped'],
  ]) {
    const res = await call('POST', `/admin/game-sessions/${id}/control`, {
      operation,
      expectedRevision: revision,
      idempotencyKey: randomUUID(),
    });
    check(
      res.code === 'SUCCESS' && res.data.session.status === status,
      `${operation} → ${status} (${res.msg})`,
    );
    revision = res.data.session.revision;
  }
}

async function checkCors(base) {
  const preflight = await fetch(`${base}/admin/rooms`, {
    method: 'OPTIONS',
    headers: {
      Origin: 'lumaro://localhost',
      'Access-Control-Request-Method': 'GET',
      'Access-Control-Request-Headers': 'authorization',
    },
  });
  check(
    preflight.headers.get('access-control-allow-origin') === 'lumaro://localhost',
    'CORS for the desktop origin',
  );
}

/** SIGTERM ends the service cleanly, and it printed only its listening line. */
async function stop(service) {
  const exited = new Promise((r) =>
    service.child.once('exit', (code, signal) => r({ code, signal })),
  );
  service.child.kill('SIGTERM');
  const timeout = new Promise((r) => setTimeout(() => r(null), 10000));
  const result = await Promise.race([exited, timeout]);
  if (!result) service.child.kill('SIGKILL');
  check(
    result && result.code === 0,
    `SIGTERM ends the service with status 0 (${JSON.stringify(result)})`,
  );
  check(
    service.output().split('\n').filter(Boolean).length === 1,
    'exactly one line on standard output',
  );
}

async function main() {
  const service = start();
  const base = await service.ready;
  try {
    const session = client(base);
    await signIn(session);
    const room = await roomWithScript(session);
    const id = await prepareSession(session, room);
    await checkMedia(base, session, id);
    await runSession(base, session, id);
    await checkCors(base);
  } finally {
    await stop(service);
  }
  console.log(`smoke: ${checks} passed, 0 failed`);
}

main().catch((err) => {
  console.error(err.message);
  console.log(`smoke: ${checks} passed, 1 failed`);
  process.exit(1);
});
