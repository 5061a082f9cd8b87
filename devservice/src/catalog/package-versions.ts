// The package versions of each script: the content a session locks, with its hash. Versions
// come from the seed (their media drawn into the media store) or are added whole.

import { canonicalJson, sha256Hex } from '../media/hash.js';
import type { MediaStore } from '../media/store.js';
import { seedMediaBytes, type SeedPackageVersion } from './seed.js';
import type { HostLine, MediaRef, PackageContent, PackageVersion } from './types.js';

export class PackageVersions {
  private versions = new Map<number, PackageVersion[]>();
  private nextId = 1;

  constructor(private media: MediaStore) {}

  seed(
    scriptId: number,
    title: string,
    rows: SeedPackageVersion[],
    seedDir: string,
    now: string,
  ): void {
    this.versions.set(
      scriptId,
      rows.map((v) =>
        this.make(
          scriptId,
          v.version,
          this.seedContent(title, v, seedDir),
          v.promptVersion,
          v.createdAt ?? now,
        ),
      ),
    );
  }

  private seedContent(title: string, seed: SeedPackageVersion, seedDir: string): PackageContent {
    const byName = new Map<string, MediaRef>();
    const documents = seed.documents.map((d) => ({
      documentId: d.documentId,
      title: d.title,
      visibility: d.visibility,
      text: d.text,
      source: d.source,
      locator: d.locator,
      media: (d.media ?? []).map((m) => {
        const { bytes, mimeType } = seedMediaBytes(m, seedDir);
        const ref = this.media.put(bytes, mimeType);
        const name = m.kind === 'file' ? (m.name ?? m.path) : m.name;
        byName.set(name, ref);
        return ref;
      }),
    }));
    const hostLines: HostLine[] = (seed.hostLines ?? []).map((l) => ({
      lineId: l.lineId,
      cue: l.cue,
      text: l.text,
      audioAsset: l.recording ? (byName.get(l.recording) ?? null) : null,
    }));
    return {
      title,
      seats: seed.seats.map((s) => ({ seatId: s.seatId, name: s.name })),
      documents,
      hostLines,
      activities: (seed.activities ?? []).map((a) => ({
        documentId: a.documentId,
        durationMs: a.durationMs,
      })),
    };
  }

  private make(
    scriptId: number,
    version: number,
    content: PackageContent,
    promptVersion: string | undefined,
    createdAt: string,
  ): PackageVersion {
    return {
      packageVersionId: this.nextId++,
      scriptId,
      version,
      contentHash: sha256Hex(canonicalJson(content)),
      promptVersion: promptVersion ?? `host-prompt-${version}.0`,
      createdAt,
      content,
    };
  }

  of(scriptId: number): PackageVersion[] {
    return this.versions.get(scriptId) ?? [];
  }

  /** A new script starts without versions. */
  start(scriptId: number): void {
    this.versions.set(scriptId, []);
  }

  drop(scriptId: number): void {
    this.versions.delete(scriptId);
  }

  /** The version a new session locks: the highest version number of the script. */
  newest(scriptId: number): PackageVersion | null {
    let best: PackageVersion | null = null;
    for (const v of this.versions.get(scriptId) ?? [])
      if (!best || v.version > best.version) best = v;
    return best;
  }

  /** Adds a version made elsewhere, numbered after the script's highest. */
  add(scriptId: number, content: PackageContent, createdAt: string): PackageVersion {
    const list = this.versions.get(scriptId) ?? [];
    const version = this.make(
      scriptId,
      list.reduce((m, v) => Math.max(m, v.version), 0) + 1,
      content,
      undefined,
      createdAt,
    );
    list.push(version);
    this.versions.set(scriptId, list);
    return version;
  }
}
