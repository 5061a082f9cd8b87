// Rooms of the venue, each bound to at most one script whose name it carries.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest, notFound } from '../http/envelope.js';
import { matchesKeyword, pageOf, type PageQuery } from '../http/paging.js';
import { has, trimmed, type Body } from './body.js';
import type { SeedFile } from './seed.js';
import type { Room, Script } from './types.js';

export class Rooms {
  private rooms = new Map<number, Room>();
  private nextId = 1;

  constructor(
    private clock: Clock,
    private scriptById: (id: number) => Script | undefined,
  ) {}

  seed(rows: SeedFile['rooms'], now: string): void {
    for (const r of rows) {
      const script = r.scriptId != null ? this.scriptById(r.scriptId) : undefined;
      this.rooms.set(r.id, {
        id: r.id,
        name: r.name,
        scriptId: script ? script.scriptId : null,
        scriptName: script ? script.name : null,
        createdAt: now,
        updatedAt: now,
      });
      this.nextId = Math.max(this.nextId, r.id + 1);
    }
  }

  list(query: PageQuery) {
    const rows = [...this.rooms.values()]
      .filter((r) => matchesKeyword(query.keyword, r.name, r.scriptName))
      .sort((a, b) => a.id - b.id);
    return pageOf(rows, query);
  }

  find(id: number): Room | undefined {
    return this.rooms.get(id);
  }

  get(id: number): Room {
    const room = this.rooms.get(id);
    if (!room) throw notFound('房间不存在');
    return room;
  }

  private scriptRef(value: unknown): Script | null {
    if (value === null) return null;
    if (!Number.isInteger(value)) throw badRequest('剧本编号无效');
    const script = this.scriptById(value as number);
    if (!script) throw badRequest('剧本不存在');
    return script;
  }

  create(body: Body): Room {
    const name = trimmed(body.name);
    if (!name) throw badRequest('房间名称不能为空');
    const script = has(body, 'scriptId') ? this.scriptRef(body.scriptId) : null;
    const now = isoTime(this.clock.now());
    const room: Room = {
      id: this.nextId++,
      name,
      scriptId: script?.scriptId ?? null,
      scriptName: script?.name ?? null,
      createdAt: now,
      updatedAt: now,
    };
    this.rooms.set(room.id, room);
    return room;
  }

  update(id: number, body: Body): Room {
    const next = { ...this.get(id) };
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
    return next;
  }

  delete(id: number): void {
    this.get(id);
    this.rooms.delete(id);
  }

  /** A bound script was renamed. */
  renameScript(scriptId: number, name: string): void {
    for (const room of this.rooms.values()) if (room.scriptId === scriptId) room.scriptName = name;
  }

  /** A bound script was deleted. */
  unbindScript(scriptId: number): void {
    for (const room of this.rooms.values()) {
      if (room.scriptId === scriptId) {
        room.scriptId = null;
        room.scriptName = null;
        room.updatedAt = isoTime(this.clock.now());
      }
    }
  }
}
