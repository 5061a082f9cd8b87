// The venue's catalogue: rooms, scripts with their package versions, tablets and app releases,
// one module per record kind. Routes stay thin; what ties the kinds together lives here:
// a room carries its script's name, a tablet its room's name, and deleting either unbinds.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import type { PageQuery } from '../http/paging.js';
import { MediaStore } from '../media/store.js';
import type { Body } from './body.js';
import { PackageVersions } from './package-versions.js';
import { Releases } from './releases.js';
import { Rooms } from './rooms.js';
import { Scripts } from './scripts.js';
import type { SeedFile } from './seed.js';
import { Tablets } from './tablets.js';
import type { AppRelease, PackageContent, PackageVersion, Room, Script, Tablet } from './types.js';

export class Catalog {
  readonly media = new MediaStore();
  readonly venue: string;
  private scripts: Scripts;
  private versions = new PackageVersions(this.media);
  private rooms: Rooms;
  private tablets: Tablets;
  private releases = new Releases();

  constructor(
    private clock: Clock,
    seed: SeedFile,
    seedDir: string,
  ) {
    this.scripts = new Scripts(clock);
    this.rooms = new Rooms(clock, (id) => this.scripts.find(id));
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

  // ---- rooms

  listRooms(query: PageQuery) {
    return this.rooms.list(query);
  }

  room(id: number): Room {
    return this.rooms.get(id);
  }

  createRoom(body: Body): Room {
    return this.rooms.create(body);
  }

  updateRoom(id: number, body: Body): Room {
    const before = this.rooms.get(id);
    const next = this.rooms.update(id, body);
    if (next.name !== before.name) this.tablets.renameRoom(id, next.name);
    return next;
  }

  deleteRoom(id: number): void {
    this.rooms.delete(id);
    this.tablets.unbindRoom(id);
  }

  // ---- scripts

  listScripts(query: PageQuery) {
    return this.scripts.list(query);
  }

  script(id: number): Script {
    return this.scripts.get(id);
  }

  createScript(body: Body): Script {
    const script = this.scripts.create(body);
    this.versions.start(script.scriptId);
    return script;
  }

  updateScript(id: number, body: Body): Script {
    const next = this.scripts.update(id, body);
    this.rooms.renameScript(id, next.name);
    return next;
  }

  /** Deletes the script and unbinds it from every room; sessions keep their locked package. */
  deleteScript(id: number): void {
    this.scripts.delete(id);
    this.versions.drop(id);
    this.rooms.unbindScript(id);
  }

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

  // ---- tablets

  listTablets(query: PageQuery) {
    return this.tablets.list(query);
  }

  tablet(id: number): Tablet {
    return this.tablets.get(id);
  }

  tabletsOfRoom(roomId: number): Tablet[] {
    return this.tablets.ofRoom(roomId);
  }

  createTablet(body: Body): Tablet {
    return this.tablets.create(body);
  }

  /** Changes only the fields present in the body. */
  updateTablet(id: number, body: Body): Tablet {
    return this.tablets.update(id, body);
  }

  deleteTablet(id: number): void {
    this.tablets.delete(id);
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
