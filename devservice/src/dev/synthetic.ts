// Large synthetic packages for the host's benchmarks: N assets of S bytes with deterministic
// content (the same request gives the same asset ids), bound to a room, optionally prepared.

import { randomUUID } from 'node:crypto';
import type { ServiceState } from '../state.js';
import { badRequest } from '../http/envelope.js';
import { allowedMediaTypes, maxMediaBytes } from '../media/store.js';
import { seedOf } from '../media/prng.js';
import type { MediaRef, PackageContent } from '../catalog/types.js';

const maxTotalBytes = 32 * 1024 * 1024 * 1024;

function intIn(value: unknown, name: string, min: number, max: number, fallback?: number): number {
  if (value === undefined && fallback !== undefined) return fallback;
  if (!Number.isInteger(value) || (value as number) < min || (value as number) > max) {
    throw badRequest(`${name} 必须是 ${min} 到 ${max} 之间的整数`);
  }
  return value as number;
}

interface SyntheticRequest {
  assetCount: number;
  assetSize: number;
  documentCount: number;
  seatCount: number;
  variant: string;
  mimeType: string;
}

function readSyntheticRequest(body: Record<string, unknown>): SyntheticRequest {
  const assetCount = intIn(body.assetCount, 'assetCount', 0, 100_000);
  const assetSize = intIn(body.assetSize, 'assetSize', 1, maxMediaBytes);
  const documentCount = intIn(body.documents, 'documents', 1, 1000, 1);
  const seatCount = intIn(body.seats, 'seats', 0, 20, 0);
  const variant = typeof body.variant === 'string' ? body.variant : '';
  const mimeType = body.mimeType === undefined ? 'audio/wav' : body.mimeType;
  if (!allowedMediaTypes.includes(mimeType as never)) throw badRequest('mimeType 不受支持');
  if (assetCount * assetSize > maxTotalBytes) throw badRequest('合成资源总量过大');
  return { assetCount, assetSize, documentCount, seatCount, variant, mimeType: mimeType as string };
}

/** The documents of the package, the synthetic assets dealt out over them in turn. */
function syntheticDocuments(state: ServiceState, request: SyntheticRequest) {
  const { assetCount, assetSize, documentCount, variant, mimeType } = request;
  const docs: PackageContent['documents'] = [];
  for (let d = 0; d < documentCount; d++) {
    docs.push({
      documentId: `bench-doc-${d + 1}`,
      title: `压测资料 ${d + 1}`,
      visibility: 'dm_only',
      text: '合成资料，用于测量资源准备。',
      source: '合成',
      locator: `第 ${d + 1} 组`,
      media: [],
    });
  }
  for (let i = 0; i < assetCount; i++) {
    const seed = seedOf(`synthetic:${variant}:${assetSize}:${mimeType}:${i}`);
    const ref: MediaRef = state.catalog.media.putSynthetic(seed, assetSize, mimeType);
    docs[i % documentCount].media.push(ref);
  }
  return docs;
}

/** The room the body names, bound to the script, or a new room for it. */
function bindRoom(
  state: ServiceState,
  body: Record<string, unknown>,
  scriptId: number,
  label: string,
) {
  return body.roomId !== undefined
    ? state.catalog.rooms.update(intIn(body.roomId, 'roomId', 1, Number.MAX_SAFE_INTEGER), {
        scriptId,
      })
    : state.catalog.rooms.create({ name: `压测房间 ${label}`, scriptId });
}

export function createSyntheticPackage(state: ServiceState, body: Record<string, unknown>) {
  const request = readSyntheticRequest(body);
  const { assetCount, assetSize, variant } = request;
  const docs = syntheticDocuments(state, request);
  const label = `${assetCount}×${assetSize}B${variant ? ` ${variant}` : ''}`;
  const script = state.catalog.scripts.create({
    name: `压测剧本 ${label}`,
    intro: '为基准测试生成的资源包。',
    remark: null,
  });
  const content: PackageContent = {
    title: script.name,
    seats: Array.from({ length: request.seatCount }, (_, i) => ({
      seatId: `seat-${i + 1}`,
      name: `角色${i + 1}`,
    })),
    documents: docs,
    hostLines: [],
    activities: [],
  };
  const version = state.catalog.addVersion(script.scriptId, content);
  const room = bindRoom(state, body, script.scriptId, label);
  const session =
    body.prepare === true
      ? state.sessions.prepare(room.id, { idempotencyKey: randomUUID() })
      : null;
  return {
    scriptId: script.scriptId,
    roomId: room.id,
    packageVersion: version.version,
    contentHash: version.contentHash,
    assetCount,
    assetSize,
    totalBytes: assetCount * assetSize,
    documents: docs.map((d) => ({ documentId: d.documentId, assetCount: d.media.length })),
    gameSessionId: session?.gameSessionId ?? null,
  };
}
