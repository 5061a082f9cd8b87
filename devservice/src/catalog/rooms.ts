// Rooms of the venue, each bound to at most one script whose name it carries.

import type { Clock } from '../clock.js';
import { badRequest } from '../http/envelope.js';
import { has, trimmed, type Body } from './body.js';
import { EditedRecords, type Ties } from './edited-records.js';
import { boundRecord } from './record-table.js';
import type { SeedFile } from './seed.js';
import type { Room, Script } from './types.js';

/** The fields by which a room carries its script, or no script. */
function scriptFields(script: Script | null | undefined) {
  return { scriptId: script?.scriptId ?? null, scriptName: script?.name ?? null };
}

function roomName(value: unknown): string {
  const name = trimmed(value);
  if (!name) throw badRequest('房间名称不能为空');
  return name;
}

export class Rooms extends EditedRecords<Room> {
  constructor(
    clock: Clock,
    private scriptById: (id: number) => Script | undefined,
    ties?: Ties<Room>,
  ) {
    super('房间不存在', clock, ties);
  }

  seed(rows: SeedFile['rooms'], now: string): void {
    for (const r of rows) {
      const script = r.scriptId != null ? this.scriptById(r.scriptId) : undefined;
      this.keepAt(r.id, { id: r.id, name: r.name, ...scriptFields(script) }, now);
    }
  }

  protected searched(r: Room) {
    return [r.name, r.scriptName];
  }

  protected listOrder(a: Room, b: Room) {
    return a.id - b.id;
  }

  private scriptRef(value: unknown): Script | null {
    return boundRecord(value, this.scriptById, ['剧本编号无效', '剧本不存在']);
  }

  create(body: Body): Room {
    const name = roomName(body.name);
    const script = has(body, 'scriptId') ? this.scriptRef(body.scriptId) : null;
    return this.insert((id) => ({ id, name, ...scriptFields(script) }));
  }

  update(id: number, body: Body): Room {
    return this.revise(id, (next) => {
      if (has(body, 'name')) next.name = roomName(body.name);
      if (has(body, 'scriptId')) Object.assign(next, scriptFields(this.scriptRef(body.scriptId)));
    });
  }

  /** A bound script was renamed. */
  renameScript(scriptId: number, name: string): void {
    for (const room of this.where((r) => r.scriptId === scriptId)) room.scriptName = name;
  }

  /** A bound script was deleted. */
  unbindScript(scriptId: number): void {
    for (const room of this.where((r) => r.scriptId === scriptId)) {
      Object.assign(room, scriptFields(null), { updatedAt: this.now() });
    }
  }
}
