// Rooms of the venue, each bound to at most one script whose name it carries.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest } from '../http/envelope.js';
import type { PageQuery } from '../http/paging.js';
import { has, trimmed, type Body } from './body.js';
import { boundRecord, RecordTable } from './record-table.js';
import type { SeedFile } from './seed.js';
import type { Room, Script } from './types.js';

export class Rooms extends RecordTable<Room> {
  constructor(
    private clock: Clock,
    private scriptById: (id: number) => Script | undefined,
  ) {
    super('房间不存在');
  }

  seed(rows: SeedFile['rooms'], now: string): void {
    for (const r of rows) {
      const script = r.scriptId != null ? this.scriptById(r.scriptId) : undefined;
      this.keep(r.id, {
        id: r.id,
        name: r.name,
        scriptId: script ? script.scriptId : null,
        scriptName: script ? script.name : null,
        createdAt: now,
        updatedAt: now,
      });
    }
  }

  list(query: PageQuery) {
    return this.page(
      query,
      (r) => [r.name, r.scriptName],
      (a, b) => a.id - b.id,
    );
  }

  private scriptRef(value: unknown): Script | null {
    return boundRecord(value, this.scriptById, ['剧本编号无效', '剧本不存在']);
  }

  create(body: Body): Room {
    const name = trimmed(body.name);
    if (!name) throw badRequest('房间名称不能为空');
    const script = has(body, 'scriptId') ? this.scriptRef(body.scriptId) : null;
    const now = isoTime(this.clock.now());
    const room: Room = {
      id: this.newId(),
      name,
      scriptId: script?.scriptId ?? null,
      scriptName: script?.name ?? null,
      createdAt: now,
      updatedAt: now,
    };
    this.set(room.id, room);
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
    this.set(id, next);
    return next;
  }

  /** A bound script was renamed. */
  renameScript(scriptId: number, name: string): void {
    this.change(
      (room) => room.scriptId === scriptId,
      (room) => (room.scriptName = name),
    );
  }

  /** A bound script was deleted. */
  unbindScript(scriptId: number): void {
    this.change(
      (room) => room.scriptId === scriptId,
      (room) =>
        Object.assign(room, {
          scriptId: null,
          scriptName: null,
          updatedAt: isoTime(this.clock.now()),
        }),
    );
  }
}
