// Seed files: the venue the service starts with. Media are described, not stored: page images
// and recordings are drawn in code, so the repository stays small and the bytes stay the same.

import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { documentPage } from '../media/png.js';
import { generatedRecording } from '../media/wav.js';
import { allowedMediaTypes } from '../media/store.js';
import type { PackageDocument } from './types.js';

export type SeedMedia =
  | { kind: 'page'; name: string; width?: number; height?: number }
  | { kind: 'recording'; name: string; durationMs: number }
  | { kind: 'file'; name?: string; path: string; mimeType: string };

export type SeedDocument = PackageDocument<SeedMedia>;

export interface SeedPackageVersion {
  version: number;
  createdAt?: string;
  promptVersion?: string;
  seats: Array<{ seatId: string; name: string }>;
  documents: SeedDocument[];
  hostLines?: Array<{ lineId: string; cue: string; text: string; recording?: string }>;
  activities?: Array<{ documentId: string; durationMs: number | null }>;
}

export interface SeedFile {
  venue?: string;
  scripts: Array<{
    scriptId: number;
    name: string;
    intro: string;
    remark?: string | null;
    updatedAt?: string;
    packageVersions?: SeedPackageVersion[];
  }>;
  rooms: Array<{ id: number; name: string; scriptId?: number | null }>;
  tablets?: Array<{ id: number; remark?: string; roomId?: number | null; isActive?: boolean }>;
  releases?: Array<{
    id: number;
    versionName: string;
    fileName?: string;
    fileSize: number;
    changeLog?: string;
    createdAt?: string;
    isActive?: boolean;
  }>;
}

export const defaultSeedPath = resolve(
  dirname(fileURLToPath(import.meta.url)),
  '../../../seed/default.json',
);

export type SeedResult =
  { ok: true; seed: SeedFile; baseDir: string; path: string } | { ok: false; error: string };

export function readSeedFile(path: string): SeedResult {
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch (err) {
    return { ok: false, error: `cannot read seed file ${path}: ${(err as Error).message}` };
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    return { ok: false, error: `seed file ${path} is not json: ${(err as Error).message}` };
  }
  const problem = seedProblem(parsed);
  if (problem) return { ok: false, error: `seed file ${path}: ${problem}` };
  return {
    ok: true,
    seed: parsed as SeedFile,
    baseDir: dirname(resolve(path)),
    path: resolve(path),
  };
}

function seedProblem(value: unknown): string | null {
  if (!value || typeof value !== 'object') return 'top level must be an object';
  const seed = value as Partial<SeedFile>;
  if (!Array.isArray(seed.scripts)) return 'scripts must be a list';
  if (!Array.isArray(seed.rooms)) return 'rooms must be a list';
  const scriptIds = new Set<number>();
  for (const script of seed.scripts) {
    if (!Number.isInteger(script?.scriptId) || script.scriptId < 1) return 'bad script id';
    if (typeof script.name !== 'string' || typeof script.intro !== 'string') {
      return `script ${script.scriptId} needs a name and an intro`;
    }
    scriptIds.add(script.scriptId);
    for (const version of script.packageVersions ?? []) {
      for (const doc of version.documents ?? []) {
        for (const media of doc.media ?? []) {
          if (media.kind === 'file' && !allowedMediaTypes.includes(media.mimeType as never)) {
            return `media type ${media.mimeType} is not allowed`;
          }
          if (!['page', 'recording', 'file'].includes(media.kind)) {
            return `unknown media kind in document ${doc.documentId}`;
          }
        }
      }
    }
  }
  for (const room of seed.rooms) {
    if (!Number.isInteger(room?.id) || room.id < 1) return 'bad room id';
    if (room.scriptId != null && !scriptIds.has(room.scriptId)) {
      return `room ${room.id} names unknown script ${room.scriptId}`;
    }
  }
  return null;
}

/** The bytes and media type of one seed media entry. */
export function seedMediaBytes(
  media: SeedMedia,
  baseDir: string,
): { bytes: Buffer; mimeType: string } {
  switch (media.kind) {
    case 'page':
      return { bytes: documentPage(media.name, media.width, media.height), mimeType: 'image/png' };
    case 'recording':
      return { bytes: generatedRecording(media.name, media.durationMs), mimeType: 'audio/wav' };
    case 'file':
      return { bytes: readFileSync(resolve(baseDir, media.path)), mimeType: media.mimeType };
  }
}
