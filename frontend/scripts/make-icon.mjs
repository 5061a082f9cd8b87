// Draws the page icon (public/favicon.png, 512 × 512: a dark rounded tile with a blue "L") and
// the logo (public/lumaro-console-logo.png, 1130 × 330: the same mark on a wide dark banner).
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

function inRoundedRect(x, y, left, top, right, bottom, radius) {
  if (x < left || x >= right || y < top || y >= bottom) return false;
  const cx = Math.min(Math.max(x, left + radius), right - radius);
  const cy = Math.min(Math.max(y, top + radius), bottom - radius);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** Writes an RGBA PNG whose pixels `colour(x, y)` gives as [r, g, b, a] or null (transparent). */
function writePng(name, width, height, colour) {
  const rows = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const rgba = colour(x, y);
      if (rgba) rows.set(rgba.map(Math.round), y * (width * 4 + 1) + 1 + x * 4);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA, no interlace
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  writeFileSync(new URL(`../public/${name}`, import.meta.url), png);
}

const blue = [59, 130, 246, 255];
const cyan = [34, 211, 238, 255];

/** The mark in a 512 × 512 square at (ox, oy) scaled by s, or null outside it. */
function mark(x, y, ox, oy, s) {
  const u = (x - ox) / s;
  const v = (y - oy) / s;
  if (inRoundedRect(u, v, 156, 120, 236, 392, 20) || inRoundedRect(u, v, 156, 312, 360, 392, 20)) return blue;
  if ((u - 356) ** 2 + (v - 160) ** 2 <= 36 ** 2) return cyan;
  return null;
}

writePng('favicon.png', 512, 512, (x, y) => {
  if (!inRoundedRect(x + 0.5, y + 0.5, 16, 16, 496, 496, 96)) return null;
  const glow = 1 - Math.min(1, Math.hypot(x - 256, y - 256) / 360);
  return mark(x, y, 0, 0, 1) ?? [3 + 12 * glow, 7 + 20 * glow, 18 + 40 * glow, 255];
});

writePng('lumaro-console-logo.png', 1130, 330, (x, y) => {
  if (!inRoundedRect(x + 0.5, y + 0.5, 0, 0, 1130, 330, 48)) return null;
  const found = mark(x, y, 20, 20, 290 / 512);
  if (found) return found;
  // Three bars of decreasing length stand for the wordmark.
  for (const [top, length] of [
    [95, 720],
    [165, 560],
    [225, 380],
  ]) {
    if (inRoundedRect(x, y, 350, top, 350 + length, top + (top === 95 ? 48 : 26), 13)) {
      return top === 95 ? [243, 244, 246, 255] : [107, 114, 128, 255];
    }
  }
  const glow = 1 - Math.min(1, Math.hypot(x - 165, y - 165) / 700);
  return [3 + 10 * glow, 7 + 16 * glow, 18 + 34 * glow, 255];
});
