// Clients that pipeline requests and never read the answers: 600 of them against the 512
// connections lumaro-devshell keeps, each leaving the server stalled writing to it. The page
// and a bound call must still be answered, and the stalled connections must not stay open.
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import { test } from 'node:test';
import { curl } from './lib/curl.mjs';
import { fileFixture } from './lib/file-fixture.mjs';

let host;
fileFixture('non-reading', (made) => ({ host } = made), { host: {} });

const clients = 600;
// Answer bytes asked for by each client: more than the socket buffers of both ends take (a
// few MiB on the loopback device when the kernel sizes the server's send buffer itself).
const answerBytesPerClient = 8 * 1024 * 1024;

/** The body of a GET on a connection of its own that is closed afterwards. */
function download(url) {
  return new Promise((resolve, reject) => {
    http
      .get(url, { agent: false }, (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve(Buffer.concat(chunks)));
      })
      .on('error', reject);
  });
}

/**
 * Opens `count` connections that each send `requests` at once and read nothing; resolves once
 * every one has had the first bytes of its answers or has been closed. (Node takes one buffer's
 * worth from the kernel before it waits for a read that never comes.)
 */
async function nonReadingClients(origin, count, requests) {
  const { port } = new URL(origin);
  const sockets = [];
  await Promise.all(
    Array.from(
      { length: count },
      () =>
        new Promise((resolve) => {
          const socket = net.connect(Number(port), '127.0.0.1');
          sockets.push(socket);
          socket.on('error', () => {});
          socket.once('connect', () => socket.write(requests));
          socket.once('readable', resolve);
          socket.once('close', resolve);
        }),
    ),
  );
  return sockets;
}

const openDescriptors = async (pid) => (await readdir(`/proc/${pid}/fd`)).length;
const median = (answers) => answers.map((a) => a.ms).sort((x, y) => x - y)[1];

test('clients that pipeline requests and never read leave the page and the calls answering', async () => {
  const { origin } = host;
  const { pid } = host.process;
  const idleDescriptors = await openDescriptors(pid);
  const icon = await download(`${origin}/favicon.png`);
  const { port } = new URL(origin);
  const requests = `GET /favicon.png HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`.repeat(
    Math.ceil(answerBytesPerClient / icon.length),
  );
  const flood = await nonReadingClients(origin, clients, requests);
  try {
    // Three of each, one after the other, each on a connection of its own.
    const pages = [];
    const calls = [];
    const progressCall = JSON.stringify({
      name: 'host.DesktopService.PreparationProgress',
      args: [],
    });
    for (let i = 0; i < 3; ++i) {
      pages.push(await curl(`${origin}/`));
      const headers = [`cookie: ${host.cookie}`];
      calls.push(await curl(`${origin}/__shell/call`, { jsonBody: progressCall, headers }));
    }
    console.log(`non-reading flood, page: ${median(pages).toFixed(1)} ms (target ≤ 100 ms)`);
    console.log(`non-reading flood, call: ${median(calls).toFixed(1)} ms (target ≤ 100 ms)`);
    for (const page of pages) {
      assert.equal(page.status, 200);
      assert.match(page.body, /<div id="root">/);
    }
    for (const call of calls) {
      assert.equal(call.status, 200);
      assert.deepEqual(JSON.parse(call.body), { result: { completed: 0, total: 0 } });
    }

    // Still held open by the clients, the stalled connections are closed by the server.
    const flooded = performance.now();
    for (let i = 0; (await openDescriptors(pid)) > idleDescriptors + 4; ++i) {
      assert.ok(i < 600, 'the stalled connections stay open');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const seconds = ((performance.now() - flooded) / 1000).toFixed(1);
    console.log(`non-reading flood: the stalled connections closed ${seconds} s after the calls`);
  } finally {
    for (const socket of flood) socket.destroy();
  }
});
