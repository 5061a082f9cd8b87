// The venue's catalogue: rooms, scripts with their package versions, tablets and app releases,
// one module per record kind. Routes stay thin; what ties the kinds together is wired here:
// a room carries its script's name, a tablet its room's name, and deleting either unbinds.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { MediaStore } from '../media/store.js';
import { PackageVersions } from './package-versions.js';
import { Releases } from './releases.js';
import { Rooms } from './rooms.js';
import { Scripts } from './scripts.js';
import type { SeedFile } from './seed.js';
import { Tablets } from './tablets.js';
import type { AppRelease, PackageContent, PackageVersion } from './types.js';

export class Catalog {
  readonly media = new MediaStore();
  readonly venue: string;
  readonly scripts: Scripts;
  private versions = new PackageVersions(this.media);
  readonly rooms: Rooms;
  readonly tablets: Tablets;
  private releases = new Releases();

  constructor(
    private clock: Clock,
    seed: SeedFile,
    seedDir: string,
  ) {
    // Deleting a script unbinds it from every room; sessions keep their locked package.
    this.scripts = new Scripts(clock, {
      created: (script) => this.versions.start(script.scriptId),
      updated: (_, script) => this.rooms.renameScript(script.scriptId, script.name),
      deleted: (id) => {
        this.versions.drop(id);
        this.rooms.unbindScript(id);
      },
    });
    this.rooms = new Rooms(clock, (id) => this.scripts.find(id), {
      updated: (before, room) => {
        if (room.name !== before.name) this.tablets.renameRoom(room.id, room.name);
      },
      deleted: (id) => this.tablets.unbindRoom(id),
    });
    this.tablets = new Tablets(clock, (id) => this.rooms.find(id));
    this.venue = seed.venue ?? '本地场馆';
    const now = isoTime(clock.now());
    this.scripts.seed(seed.scripts, now);
    for (const s of seed.scripts)
      this.versions.seed(s.scriptId, s.name, s.packageVersions ?? [], seedDir, now);
    this.rooms.seed(seed.rooms, now);
    this.tablets.seed(seed.tablets ?? [], now);
    this.releases.seed(seed.releases ?? [], now);
  }

  // ---- package versions of the scripts

  packageVersions(scriptId: number): PackageVersion[] {
    this.scripts.get(scriptId);
    return this.versions.of(scriptId);
  }

  /** The version a new session locks: the highest version number of the script. */
  newestVersion(scriptId: number): PackageVersion | null {
    return this.versions.newest(scriptId);
  }

  /** Adds a package version made elsewhere (synthetic packages for benchmarks). */
  addVersion(scriptId: number, content: PackageContent): PackageVersion {
    return this.versions.add(scriptId, content, isoTime(this.clock.now()));
  }

  // ---- app releases

  listReleases(): AppRelease[] {
    return this.releases.list();
  }

  release(id: number): AppRelease {
    return this.releases.get(id);
  }

  downloadableRelease(id: number): AppRelease {
    return this.releases.downloadable(id);
  }

  deleteRelease(id: number): void {
    this.releases.delete(id);
  }
}
