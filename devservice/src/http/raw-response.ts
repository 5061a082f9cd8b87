// Writes a response straight onto the socket, to break it on purpose (see faults.ts).

import { STATUS_CODES } from 'node:http';
import type { Socket } from 'node:net';
import type { Fault } from './faults.js';

export interface CapturedResponse {
  statusCode: number;
  headers: Record<string, string | string[] | number | undefined>;
  body: Buffer;
}

const skipped = new Set([
  'content-length',
  'transfer-encoding',
  'connection',
  'keep-alive',
  'date',
]);

function head(response: CapturedResponse, announced: number): string {
  const lines = [
    `HTTP/1.1 ${response.statusCode} ${STATUS_CODES[response.statusCode] ?? 'Unknown'}`,
  ];
  for (const [name, value] of Object.entries(response.headers)) {
    if (value === undefined || skipped.has(name.toLowerCase())) continue;
    for (const v of Array.isArray(value) ? value : [value]) lines.push(`${name}: ${v}`);
  }
  lines.push(
    `Date: ${new Date().toUTCString()}`,
    `Content-Length: ${announced}`,
    'Connection: close',
  );
  return `${lines.join('\r\n')}\r\n\r\n`;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function write(socket: Socket, data: string | Buffer): Promise<void> {
  return new Promise((resolve) => {
    if (socket.destroyed) return resolve();
    if (socket.write(data)) resolve();
    else socket.once('drain', () => resolve());
  });
}

/** Where a fault cuts a body of `len` bytes: at its byte count, else in the middle. */
function cut(fault: Fault, len: number): number {
  return fault.bytes !== null ? Math.min(fault.bytes, len) : Math.floor(len / 2);
}

/** Sends `response` damaged as the fault says, then closes the connection. */
export async function sendDamaged(socket: Socket, response: CapturedResponse, fault: Fault) {
  const body = response.body;
  const len = body.length;
  try {
    switch (fault.kind) {
      case 'wrong-bytes': {
        const damaged = Buffer.from(body);
        if (len > 0) {
          const at = fault.bytes !== null ? Math.min(fault.bytes, len - 1) : Math.floor(len / 2);
          damaged[at] ^= 0xff;
        }
        await write(socket, head(response, len));
        await write(socket, damaged);
        socket.end();
        return;
      }
      case 'short-body':
        await write(socket, head(response, len));
        await write(socket, body.subarray(0, cut(fault, len)));
        socket.end();
        return;
      case 'drop':
        await write(socket, head(response, len));
        await write(socket, body.subarray(0, cut(fault, len)));
        if (typeof socket.resetAndDestroy === 'function') socket.resetAndDestroy();
        else socket.destroy();
        return;
      case 'long-body': {
        const announced = cut(fault, len);
        await write(socket, head(response, announced));
        await write(socket, body);
        socket.end();
        return;
      }
      case 'trickle': {
        await write(socket, head(response, len));
        for (let offset = 0; offset < len && !socket.destroyed; offset += fault.chunkBytes) {
          await write(socket, body.subarray(offset, offset + fault.chunkBytes));
          if (offset + fault.chunkBytes < len) await sleep(fault.intervalMs);
        }
        socket.end();
        return;
      }
      default:
        socket.end();
    }
  } catch {
    socket.destroy();
  }
}
