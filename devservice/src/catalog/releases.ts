// Releases of the tablet application.

import { conflict, notFound } from '../http/envelope.js';
import type { SeedFile } from './seed.js';
import type { AppRelease } from './types.js';

export class Releases {
  private releases = new Map<number, AppRelease>();

  seed(rows: NonNullable<SeedFile['releases']>, now: string): void {
    for (const r of rows) {
      this.releases.set(r.id, {
        id: r.id,
        versionName: r.versionName,
        fileName: r.fileName ?? `lumaro-tablet-${r.versionName}.apk`,
        fileSize: r.fileSize,
        changeLog: r.changeLog ?? '',
        createdAt: r.createdAt ?? now,
        isActive: r.isActive ?? true,
      });
    }
  }

  /** Newest first. */
  list(): AppRelease[] {
    return [...this.releases.values()].sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1));
  }

  get(id: number): AppRelease {
    const release = this.releases.get(id);
    if (!release) throw notFound('应用版本不存在');
    return release;
  }

  /** A release that may be downloaded: withdrawn ones are refused. */
  downloadable(id: number): AppRelease {
    const release = this.get(id);
    if (!release.isActive) throw conflict('该版本已下架，不能下载');
    return release;
  }

  delete(id: number): void {
    this.get(id);
    this.releases.delete(id);
  }
}
