// PNG images drawn in code: document pages of the seed packages.

import { deflateSync } from 'node:zlib';
import { Prng, seedOf } from './prng.js';

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** Encodes 8-bit RGB pixels (row after row) as a PNG file. */
export function encodePng(width: number, height: number, rgb: Uint8Array): Buffer {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 3 + 1)] = 0;
    Buffer.from(rgb.buffer, rgb.byteOffset + y * width * 3, width * 3).copy(
      raw,
      y * (width * 3 + 1) + 1,
    );
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function hsl(h: number, s: number, l: number): [number, number, number] {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [f(0), f(8), f(4)];
}

/**
 * A document page: a tinted sheet with a border, a title bar, lines of "text" and a round seal,
 * laid out from the name so every page differs and stays the same across runs.
 */
export function documentPage(name: string, width = 360, height = 480): Buffer {
  const prng = new Prng(seedOf(name));
  const hue = Math.floor(prng.next() * 360);
  const paper = hsl(hue, 0.35, 0.9);
  const ink = hsl(hue, 0.45, 0.25);
  const accent = hsl((hue + 180) % 360, 0.6, 0.45);
  const rgb = new Uint8Array(width * height * 3);
  const put = (x: number, y: number, c: readonly number[]) => {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const i = (y * width + x) * 3;
    rgb[i] = c[0];
    rgb[i + 1] = c[1];
    rgb[i + 2] = c[2];
  };
  const rect = (x0: number, y0: number, w: number, h: number, c: readonly number[]) => {
    for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) put(x, y, c);
  };
  rect(0, 0, width, height, paper);
  rect(12, 12, width - 24, 3, ink);
  rect(12, height - 15, width - 24, 3, ink);
  rect(12, 12, 3, height - 24, ink);
  rect(width - 15, 12, 3, height - 24, ink);
  rect(36, 40, width - 72, 22, accent);
  let y = 90;
  while (y < height - 110) {
    const length = Math.floor((width - 90) * (0.55 + 0.45 * prng.next()));
    rect(40, y, length, 6, ink);
    y += 18 + (prng.next() < 0.15 ? 14 : 0);
  }
  const cx = width - 80;
  const cy = height - 70;
  for (let dy = -36; dy <= 36; dy++) {
    for (let dx = -36; dx <= 36; dx++) {
      const d = Math.sqrt(dx * dx + dy * dy);
      if (d <= 36 && (d >= 30 || (Math.abs(dx) < 18 && Math.abs(dy) < 18 && (dx + dy) % 6 === 0))) {
        put(cx + dx, cy + dy, accent);
      }
    }
  }
  return encodePng(width, height, rgb);
}
