// The venue's catalogue: rooms, scripts with their package versions, tablets and app releases.
// Routes stay thin; every rule of these records lives here.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest, conflict, notFound } from '../http/envelope.js';
import { canonicalJson, sha256Hex } from '../media/hash.js';
import { MediaStore } from '../media/store.js';
import { matchesKeyword, pageOf, type PageQuery } from '../http/paging.js';
import type {
  AppRelease,
  HostLine,
  MediaRef,
  PackageContent,
  PackageVersion,
  Room,
  Script,
  Tablet,
} from './types.js';
import { seedMediaBytes, type SeedFile, type SeedPackageVersion } from './seed.js';

type Body = Record<string, unknown>;

function has(body: Body, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(body, key);
}

function trimmed(value: unknown): string | null {
  return typeof value === 'string' ? value.trim() : null;
}

export class Catalog {
  readonly media = new MediaStore();
  readonly venue: string;
  private rooms = new Map<number, Room>();
  private scripts = new Map<number, Script>();
  private versions = new Map<number, PackageVersion[]>();
  private tablets = new Map<number, Tablet>();
  private releases = new Map<number, AppRelease>();
  private nextRoomId = 1;
  private nextScriptId = 1;
  private nextTabletId = 1;
  private nextPackageVersionId = 1;

  constructor(
    private clock: Clock,
    seed: SeedFile,
    seedDir: string,
  ) {
    this.venue = seed.venue ?? '本地场馆';
    const now = isoTime(clock.now());
    for (const s of seed.scripts) {
      const script: Script = {
        scriptId: s.scriptId,
        name: s.name,
        intro: s.intro,
        remark: s.remark ?? null,
        createdAt: s.updatedAt ?? now,
        updatedAt: s.updatedAt ?? now,
      };
      this.scripts.set(script.scriptId, script);
      this.versions.set(
        script.scriptId,
        (s.packageVersions ?? []).map((v) => this.buildVersion(script.scriptId, v, seedDir, now)),
      );
      this.nextScriptId = Math.max(this.nextScriptId, script.scriptId + 1);
    }
    for (const r of seed.rooms) {
      const script = r.scriptId != null ? this.scripts.get(r.scriptId) : undefined;
      this.rooms.set(r.id, {
        id: r.id,
        name: r.name,
        scriptId: script ? script.scriptId : null,
        scriptName: script ? script.name : null,
        createdAt: now,
        updatedAt: now,
      });
      this.nextRoomId = Math.max(this.nextRoomId, r.id + 1);
    }
    for (const t of seed.tablets ?? []) {
      const room = t.roomId != null ? this.rooms.get(t.roomId) : undefined;
      this.tablets.set(t.id, {
        id: t.id,
        remark: t.remark ?? '',
        roomId: room ? room.id : null,
        roomName: room ? room.name : '',
        isActive: t.isActive ?? true,
        createdAt: now,
        updatedAt: now,
      });
      this.nextTabletId = Math.max(this.nextTabletId, t.id + 1);
    }
    for (const r of seed.releases ?? []) {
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

  private buildVersion(
    scriptId: number,
    seed: SeedPackageVersion,
    seedDir: string,
    now: string,
  ): PackageVersion {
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
    const content: PackageContent = {
      title: this.scripts.get(scriptId)?.name ?? '',
      seats: seed.seats.map((s) => ({ seatId: s.seatId, name: s.name })),
      documents,
      hostLines,
      activities: (seed.activities ?? []).map((a) => ({
        documentId: a.documentId,
        durationMs: a.durationMs,
      })),
    };
    return this.makeVersion(
      scriptId,
      seed.version,
      content,
      seed.promptVersion,
      seed.createdAt ?? now,
    );
  }

  private makeVersion(
    scriptId: number,
    version: number,
    content: PackageContent,
    promptVersion: string | undefined,
    createdAt: string,
  ): PackageVersion {
    return {
      packageVersionId: this.nextPackageVersionId++,
      scriptId,
      version,
      contentHash: sha256Hex(canonicalJson(content)),
      promptVersion: promptVersion ?? `host-prompt-${version}.0`,
      createdAt,
      content,
    };
  }

  // ---- rooms

  listRooms(query: PageQuery) {
    const rows = [...this.rooms.values()]
      .filter((r) => matchesKeyword(query.keyword, r.name, r.scriptName))
      .sort((a, b) => a.id - b.id);
    return pageOf(rows, query);
  }

  room(id: number): Room {
    const room = this.rooms.get(id);
    if (!room) throw notFound('房间不存在');
    return room;
  }

  private scriptRef(value: unknown): Script | null {
    if (value === null) return null;
    if (!Number.isInteger(value)) throw badRequest('剧本编号无效');
    const script = this.scripts.get(value as number);
    if (!script) throw badRequest('剧本不存在');
    return script;
  }

  createRoom(body: Body): Room {
    const name = trimmed(body.name);
    if (!name) throw badRequest('房间名称不能为空');
    const script = has(body, 'scriptId') ? this.scriptRef(body.scriptId) : null;
    const now = isoTime(this.clock.now());
    const room: Room = {
      id: this.nextRoomId++,
      name,
      scriptId: script?.scriptId ?? null,
      scriptName: script?.name ?? null,
      createdAt: now,
      updatedAt: now,
    };
    this.rooms.set(room.id, room);
    return room;
  }

  updateRoom(id: number, body: Body): Room {
    const room = this.room(id);
    const next = { ...room };
    if (has(body, 'name')) {
      const name = trimmed(body.name);
      if (!name) throw badRequest('房间名称不能为空');
      next.name = name;
    }
    if (has(body, 'scriptId')) {
      const script = this.scriptRef(body.scriptId);
      next.scriptId = script?.scriptId ?? null;
      next.scriptName = script?.name ?? null;
    }
    next.updatedAt = isoTime(this.clock.now());
    this.rooms.set(id, next);
    if (next.name !== room.name) {
      for (const t of this.tablets.values()) if (t.roomId === id) t.roomName = next.name;
    }
    return next;
  }

  deleteRoom(id: number): void {
    this.room(id);
    this.rooms.delete(id);
    for (const t of this.tablets.values()) {
      if (t.roomId === id) {
        t.roomId = null;
        t.roomName = '';
      }
    }
  }

  // ---- scripts

  listScripts(query: PageQuery) {
    const rows = [...this.scripts.values()]
      .filter((s) => matchesKeyword(query.keyword, s.name, s.intro))
      .sort((a, b) => b.scriptId - a.scriptId);
    return pageOf(rows, query);
  }

  script(id: number): Script {
    const script = this.scripts.get(id);
    if (!script) throw notFound('剧本不存在');
    return script;
  }

  private scriptFields(body: Body, partial: boolean) {
    const fields: Partial<Pick<Script, 'name' | 'intro' | 'remark'>> = {};
    if (!partial || has(body, 'name')) {
      const name = trimmed(body.name);
      if (!name) throw badRequest('剧本名称不能为空');
      fields.name = name;
    }
    if (!partial || has(body, 'intro')) {
      const intro = trimmed(body.intro);
      if (!intro) throw badRequest('剧本介绍不能为空');
      fields.intro = intro;
    }
    if (has(body, 'remark')) {
      if (body.remark !== null && typeof body.remark !== 'string') throw badRequest('备注无效');
      fields.remark = body.remark === null ? null : (body.remark as string).trim() || null;
    }
    return fields;
  }

  createScript(body: Body): Script {
    const fields = this.scriptFields(body, false);
    const now = isoTime(this.clock.now());
    const script: Script = {
      scriptId: this.nextScriptId++,
      name: fields.name!,
      intro: fields.intro!,
      remark: fields.remark ?? null,
      createdAt: now,
      updatedAt: now,
    };
    this.scripts.set(script.scriptId, script);
    this.versions.set(script.scriptId, []);
    return script;
  }

  updateScript(id: number, body: Body): Script {
    const script = this.script(id);
    const next: Script = { ...script, ...this.scriptFields(body, true) };
    next.updatedAt = isoTime(this.clock.now());
    this.scripts.set(id, next);
    for (const room of this.rooms.values()) if (room.scriptId === id) room.scriptName = next.name;
    return next;
  }

  /** Deletes the script and unbinds it from every room; sessions keep their locked package. */
  deleteScript(id: number): void {
    this.script(id);
    this.scripts.delete(id);
    this.versions.delete(id);
    for (const room of this.rooms.values()) {
      if (room.scriptId === id) {
        room.scriptId = null;
        room.scriptName = null;
        room.updatedAt = isoTime(this.clock.now());
      }
    }
  }

  packageVersions(scriptId: number): PackageVersion[] {
    this.script(scriptId);
    return this.versions.get(scriptId) ?? [];
  }

  /** The version a new session locks: the highest version number of the script. */
  newestVersion(scriptId: number): PackageVersion | null {
    let best: PackageVersion | null = null;
    for (const v of this.versions.get(scriptId) ?? [])
      if (!best || v.version > best.version) best = v;
    return best;
  }

  /** Adds a package version made elsewhere (synthetic packages for benchmarks). */
  addVersion(scriptId: number, content: PackageContent): PackageVersion {
    const list = this.versions.get(scriptId) ?? [];
    const version = this.makeVersion(
      scriptId,
      list.reduce((m, v) => Math.max(m, v.version), 0) + 1,
      content,
      undefined,
      isoTime(this.clock.now()),
    );
    list.push(version);
    this.versions.set(scriptId, list);
    return version;
  }

  // ---- tablets

  listTablets(query: PageQuery) {
    const rows = [...this.tablets.values()]
      .filter((t) => matchesKeyword(query.keyword, t.remark, t.roomName))
      .sort((a, b) => b.id - a.id);
    return pageOf(rows, query);
  }

  tablet(id: number): Tablet {
    const tablet = this.tablets.get(id);
    if (!tablet) throw notFound('平板不存在');
    return tablet;
  }

  tabletsOfRoom(roomId: number): Tablet[] {
    return [...this.tablets.values()]
      .filter((t) => t.roomId === roomId && t.isActive)
      .sort((a, b) => a.id - b.id);
  }

  private tabletRoom(value: unknown): Room | null {
    if (value === null) return null;
    if (!Number.isInteger(value)) throw badRequest('房间编号无效');
    const room = this.rooms.get(value as number);
    if (!room) throw badRequest('绑定的房间不存在');
    return room;
  }

  createTablet(body: Body): Tablet {
    if (has(body, 'remark') && typeof body.remark !== 'string') throw badRequest('备注无效');
    const room = has(body, 'roomId') ? this.tabletRoom(body.roomId) : null;
    if (has(body, 'isActive') && typeof body.isActive !== 'boolean')
      throw badRequest('启用状态无效');
    const now = isoTime(this.clock.now());
    const tablet: Tablet = {
      id: this.nextTabletId++,
      remark: trimmed(body.remark) ?? '',
      roomId: room?.id ?? null,
      roomName: room?.name ?? '',
      isActive: (body.isActive as boolean | undefined) ?? true,
      createdAt: now,
      updatedAt: now,
    };
    this.tablets.set(tablet.id, tablet);
    return tablet;
  }

  /** Changes only the fields present in the body. */
  updateTablet(id: number, body: Body): Tablet {
    const next = { ...this.tablet(id) };
    if (has(body, 'remark')) {
      if (typeof body.remark !== 'string') throw badRequest('备注无效');
      next.remark = body.remark.trim();
    }
    if (has(body, 'roomId')) {
      const room = this.tabletRoom(body.roomId);
      next.roomId = room?.id ?? null;
      next.roomName = room?.name ?? '';
    }
    if (has(body, 'isActive')) {
      if (typeof body.isActive !== 'boolean') throw badRequest('启用状态无效');
      next.isActive = body.isActive;
    }
    next.updatedAt = isoTime(this.clock.now());
    this.tablets.set(id, next);
    return next;
  }

  deleteTablet(id: number): void {
    this.tablet(id);
    this.tablets.delete(id);
  }

  // ---- app releases

  listReleases(): AppRelease[] {
    return [...this.releases.values()].sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1));
  }

  release(id: number): AppRelease {
    const release = this.releases.get(id);
    if (!release) throw notFound('应用版本不存在');
    return release;
  }

  downloadableRelease(id: number): AppRelease {
    const release = this.release(id);
    if (!release.isActive) throw conflict('该版本已下架，不能下载');
    return release;
  }

  deleteRelease(id: number): void {
    this.release(id);
    this.releases.delete(id);
  }
}
