// Releases of the tablet application.

import { conflict } from '../http/envelope.js';
import { RecordTable } from './record-table.js';
import type { SeedFile } from './seed.js';
import type { AppRelease } from './types.js';

export class Releases extends RecordTable<AppRelease> {
  constructor() {
    super('应用版本不存在');
  }

  seed(rows: NonNullable<SeedFile['releases']>, now: string): void {
    for (const r of rows) {
      this.keep(r.id, {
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
    return this.sorted((a, b) => (a.createdAt < b.createdAt ? 1 : -1));
  }

  /** A release that may be downloaded: withdrawn ones are refused. */
  downloadable(id: number): AppRelease {
    const release = this.get(id);
    if (!release.isActive) throw conflict('该版本已下架，不能下载');
    return release;
  }
}
