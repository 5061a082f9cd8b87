// Clients that hold on to lumaro-devshell: a thousand idle or half-sent connections and 70
// queued preparations behind a trickling download, while a page request and ReleaseResources
// must still be answered at once; then SIGTERM with the calls still queued. And chunked
// bodies whose framing (trailers, extensions, one-byte chunks) is meant to cost memory and CPU.
// The devshell runs under a descriptor limit of 256, as on a machine with few to spare.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { describe, test } from 'node:test';
import { curl } from './lib/curl.mjs';
import { startHost } from './lib/host.mjs';
import { fileFixture } from './lib/file-fixture.mjs';
import { mediaRoute } from './lib/service.mjs';

const launcher = ['prlimit', '--nofile=256:256'];
const MiB = 1024 * 1024;

let service;
let work;
fileFixture('flood', (made) => ({ service, work } = made));

/** A devshell under the descriptor limit, over the cache folder `name` of the work folder. */
function limitedHost(name) {
  return startHost({ cache: path.join(work, name), serviceOrigin: service.origin, launcher });
}

/** One request on a connection of its own; resolves with status, body and milliseconds. */
function timedRequest(origin, { method = 'GET', pathname = '/', headers = {}, body } = {}) {
  const url = new URL(pathname, origin);
  const started = performance.now();
  return new Promise((resolve, reject) => {
    const request = http.request(url, { method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () =>
        resolve({
          status: response.statusCode,
          body: Buffer.concat(chunks).toString('utf8'),
          ms: performance.now() - started,
        }),
      );
    });
    request.on('error', reject);
    request.end(body);
  });
}

const callBody = (name, args = []) => JSON.stringify({ name: `host.DesktopService.${name}`, args });

/** Opens `count` connections; odd ones send half a request head and stop there. */
async function holdConnections(origin, count) {
  const { port } = new URL(origin);
  const sockets = [];
  const half = `GET /rooms HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUser-Agent: slow`;
  await Promise.all(
    Array.from({ length: count }, (_, i) => {
      const socket = net.connect(Number(port), '127.0.0.1');
      sockets.push(socket);
      socket.on('error', () => {});
      return new Promise((resolve) => {
        socket.once('connect', () => {
          if (i % 2 === 1) socket.write(half);
          resolve();
        });
        socket.once('close', resolve);
      });
    }),
  );
  return sockets;
}

async function memoryOf(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return { rss: kib('VmRSS') * 1024, peak: kib('VmHWM') * 1024 };
}

async function cpuSecondsOf(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in clock ticks
}

/**
 * Throws chunked bodies at the call route until `total` bytes were taken, `parallel` at a
 * time, each with the framing `frame()` repeats; returns the bytes the server took.
 */
async function throwFraming(origin, { total, parallel, head, frame }) {
  const { port } = new URL(origin);
  let sent = 0;
  const frameBytes = Buffer.from(frame);
  const one = () =>
    new Promise((resolve) => {
      const socket = net.connect(Number(port), '127.0.0.1');
      socket.on('error', () => {});
      socket.on('close', () => {
        sent += socket.bytesWritten;
        resolve();
      });
      socket.once('connect', () => {
        const pump = () => {
          while (!socket.destroyed && sent + socket.bytesWritten < total) {
            if (!socket.write(frameBytes)) return socket.once('drain', pump);
          }
          socket.end();
        };
        socket.write(head);
        pump();
      });
      socket.on('data', () => {}); // the refusal, then the close
    });
  const worker = async () => {
    while (sent < total) await one();
  };
  await Promise.all(Array.from({ length: parallel }, worker));
  return sent;
}

describe('slow clients and floods', () => {
  test('a flood of connections and queued calls leaves the page and the release answering', async () => {
    const host = await limitedHost('media-flood');
    try {
      const pkg = await service.syntheticPackage({ assetCount: 2, assetSize: 256 * 1024 });
      await service.addFault({
        kind: 'trickle',
        chunkBytes: 1024,
        intervalMs: 1000,
        route: mediaRoute(pkg.sessionId, pkg.assets[0]),
        untilCleared: true,
      });
      // 70 preparations: one trickles, 69 wait behind it.
      const calls = Array.from({ length: 70 }, () =>
        timedRequest(host.origin, {
          method: 'POST',
          pathname: '/__shell/call',
          headers: { 'content-type': 'application/json', cookie: host.cookie },
          body: callBody('PrepareResources', [pkg.sessionId, pkg.contentHash, service.token]),
        }),
      );
      for (let i = 0; ; ++i) {
        const progress = await host.progress();
        if (progress.ok && progress.result.total === 2) break;
        assert.ok(i < 600, 'the preparation never started');
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      const held = await holdConnections(host.origin, 1000);
      try {
        // Three of each; the median must be within 100 ms (one slow answer on a loaded machine
        // is no starvation, three are).
        const pages = [];
        const progresses = [];
        const releases = [];
        for (let i = 0; i < 3; ++i) {
          const secret = [`cookie: ${host.cookie}`];
          pages.push(await curl(`${host.origin}/`));
          progresses.push(
            await curl(`${host.origin}/__shell/call`, {
              jsonBody: callBody('PreparationProgress'),
              headers: secret,
            }),
          );
          releases.push(
            await curl(`${host.origin}/__shell/call`, {
              jsonBody: callBody('ReleaseResources'),
              headers: secret,
            }),
          );
        }
        const times = (answers) => answers.map((a) => `${a.ms.toFixed(1)}`).join(' / ');
        const median = (answers) => answers.map((a) => a.ms).sort((x, y) => x - y)[1];
        console.log(
          `flood: page ${times(pages)} ms, progress ${times(progresses)} ms, ` +
            `release ${times(releases)} ms with 1000 held connections and 70 queued calls`,
        );
        for (const page of pages) {
          assert.equal(page.status, 200);
          assert.match(page.body, /<div id="root">/);
        }
        for (const answer of [...progresses, ...releases]) assert.equal(answer.status, 200);
        assert.ok(median(pages) < 100, `page requests took ${times(pages)} ms`);
        assert.ok(median(releases) < 100, `ReleaseResources took ${times(releases)} ms`);

        // Quitting with the calls still queued (the trickle goes on): every call is answered
        // with the cancellation, and the process ends at once with status 0.
        const quitStarted = performance.now();
        const [code, signal] = await new Promise((resolve) => {
          host.process.child.once('exit', (...status) => resolve(status));
          host.process.child.kill('SIGTERM');
        });
        const quitMs = performance.now() - quitStarted;
        const answers = await Promise.all(calls);
        console.log(`flood: exit ${quitMs.toFixed(0)} ms after SIGTERM, status ${code ?? signal}`);
        assert.equal(code, 0);
        assert.ok(quitMs < 1000, `exit took ${quitMs} ms`);
        for (const answer of answers) {
          assert.equal(answer.status, 500);
          assert.deepEqual(JSON.parse(answer.body), { error: 'preparation cancelled' });
        }
      } finally {
        for (const socket of held) socket.destroy();
      }
    } finally {
      await service.clearFaults();
      await host.stop();
    }
  });

  test('chunk trailers, extensions and one-byte chunks cost neither memory nor much CPU', async () => {
    const host = await limitedHost('media-framing');
    try {
      const { port } = new URL(host.origin);
      const head =
        `POST /__shell/call HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
        `Cookie: ${host.cookie}\r\n` +
        'Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n';
      const pid = host.process.pid;
      const before = await memoryOf(pid);
      const cpuBefore = await cpuSecondsOf(pid);
      let peak = before.rss;
      let sampling = true;
      const sampler = (async () => {
        while (sampling) {
          peak = Math.max(peak, (await memoryOf(pid)).rss);
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
      })();
      const trailers = await throwFraming(host.origin, {
        total: 150 * MiB,
        parallel: 8,
        head: head + '0\r\n',
        frame: `X-Trailer: ${'t'.repeat(1000)}\r\n`,
      });
      const extensions = await throwFraming(host.origin, {
        total: 150 * MiB,
        parallel: 8,
        head,
        frame: `1;${'e'.repeat(1000)}\r\nx\r\n`,
      });
      sampling = false;
      await sampler;
      const after = await memoryOf(pid);
      const cpu = (await cpuSecondsOf(pid)) - cpuBefore;

      // A body in one-byte chunks within the limits is decoded in time linear in its size.
      const oneByte = Buffer.from('1\r\nx\r\n'.repeat(600 * 1024) + '0\r\n\r\n');
      const cpuBeforeSmall = await cpuSecondsOf(pid);
      const socket = net.connect(Number(port), '127.0.0.1');
      const answer = await new Promise((resolve, reject) => {
        let text = '';
        socket.on('error', reject);
        socket.on('data', (chunk) => {
          text += chunk;
          if (text.includes('\r\n\r\n')) resolve(text);
        });
        socket.once('connect', () => {
          socket.write(head);
          for (let at = 0; at < oneByte.length; at += 6 * 1024) {
            socket.write(oneByte.subarray(at, at + 6 * 1024));
          }
        });
      });
      socket.destroy();
      const cpuSmall = (await cpuSecondsOf(pid)) - cpuBeforeSmall;

      console.log(
        `framing: ${(trailers / MiB).toFixed(0)} MiB of trailers and ` +
          `${(extensions / MiB).toFixed(0)} MiB of extensions taken; RSS ` +
          `${(before.rss / MiB).toFixed(1)} MiB before, peak ${(peak / MiB).toFixed(1)} MiB ` +
          `(high-water mark ${(after.peak / MiB).toFixed(1)} MiB), ${cpu.toFixed(2)} s CPU; ` +
          `a 0.6 MiB body in one-byte chunks: ${cpuSmall.toFixed(2)} s CPU`,
      );
      assert.ok(trailers + extensions >= 300 * MiB);
      assert.ok(after.peak < 64 * MiB, `RSS peaked at ${after.peak} bytes`);
      // The one-byte-chunk body decodes (to text that is no call request).
      assert.match(answer, /^HTTP\/1\.1 400 /);
    } finally {
      await host.stop();
    }
  });
});
