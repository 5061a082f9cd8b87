// Bytes of every media asset the service holds, by asset id (the SHA-256 of the bytes).

import { Readable } from 'node:stream';
import { Prng } from './prng.js';
import { sha256Hex } from './hash.js';
import { wavHeader, wavHeaderBytes } from './wav.js';
import { createHash } from 'node:crypto';

export const allowedMediaTypes = ['audio/wav', 'image/png', 'image/jpeg', 'image/webp'] as const;
export const maxMediaBytes = 64 * 1024 * 1024;

interface StoredBlob {
  mimeType: string;
  byteSize: number;
  bytes?: Buffer;
  /** Deterministic content made on demand, for large synthetic packages. */
  synthetic?: { seed: number };
}

export interface MediaBody {
  mimeType: string;
  byteSize: number;
  open(): Readable | Buffer;
}

const chunkBytes = 256 * 1024;
const poolBytes = 1024 * 1024 + 4093;
let pool: Buffer | null = null;

/** A fixed block of pseudo-random bytes that synthetic content is cut from (cheap to copy). */
function randomPool(): Buffer {
  if (!pool) {
    pool = Buffer.allocUnsafe(poolBytes);
    new Prng(0x5eed).fill(pool);
  }
  return pool;
}

/**
 * The deterministic content of a synthetic asset, chunk by chunk: slices of the pool at offsets
 * chosen by the seed, each chunk stamped with the seed and its index so that assets differ.
 */
function* syntheticChunks(seed: number, byteSize: number, mimeType: string): Generator<Buffer> {
  const source = randomPool();
  const offsets = new Prng(seed);
  let offset = 0;
  let index = 0;
  if (mimeType === 'audio/wav' && byteSize >= wavHeaderBytes) {
    yield wavHeader(byteSize - wavHeaderBytes, 16000);
    offset = wavHeaderBytes;
  }
  while (offset < byteSize) {
    const size = Math.min(chunkBytes, byteSize - offset);
    const chunk = Buffer.allocUnsafe(size);
    let start = offsets.nextUint32() % poolBytes;
    for (let filled = 0; filled < size;) {
      const copied = source.copy(chunk, filled, start, Math.min(poolBytes, start + size - filled));
      filled += copied;
      start = 0;
    }
    const stamp = Buffer.alloc(8);
    stamp.writeUInt32LE(seed >>> 0, 0);
    stamp.writeUInt32LE(index++, 4);
    stamp.copy(chunk, 0, 0, Math.min(8, size));
    offset += size;
    yield chunk;
  }
}

export class MediaStore {
  private blobs = new Map<string, StoredBlob>();

  /** Stores bytes and answers their asset id. */
  put(bytes: Buffer, mimeType: string): { assetId: string; mimeType: string; byteSize: number } {
    const assetId = sha256Hex(bytes);
    this.blobs.set(assetId, { mimeType, byteSize: bytes.length, bytes });
    return { assetId, mimeType, byteSize: bytes.length };
  }

  /** Registers a synthetic asset of `byteSize` bytes; hashing it reads the content once. */
  putSynthetic(seed: number, byteSize: number, mimeType: string) {
    const hash = createHash('sha256');
    for (const chunk of syntheticChunks(seed, byteSize, mimeType)) hash.update(chunk);
    const assetId = hash.digest('hex');
    this.blobs.set(assetId, { mimeType, byteSize, synthetic: { seed } });
    return { assetId, mimeType, byteSize };
  }

  has(assetId: string): boolean {
    return this.blobs.has(assetId);
  }

  get(assetId: string): MediaBody | null {
    const blob = this.blobs.get(assetId);
    if (!blob) return null;
    return {
      mimeType: blob.mimeType,
      byteSize: blob.byteSize,
      open: () =>
        blob.bytes ??
        Readable.from(syntheticChunks(blob.synthetic!.seed, blob.byteSize, blob.mimeType)),
    };
  }

  /** The whole content in memory (used for small assets such as recordings). */
  async read(assetId: string): Promise<Buffer | null> {
    const body = this.get(assetId);
    if (!body) return null;
    const opened = body.open();
    if (Buffer.isBuffer(opened)) return opened;
    const parts: Buffer[] = [];
    for await (const part of opened) parts.push(part as Buffer);
    return Buffer.concat(parts);
  }
}
