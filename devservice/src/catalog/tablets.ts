// Player tablets, each bound to at most one room whose name it carries.

import type { Clock } from '../clock.js';
import { badRequest } from '../http/envelope.js';
import { has, type Body } from './body.js';
import { EditedRecords } from './edited-records.js';
import { boundRecord } from './record-table.js';
import type { SeedFile } from './seed.js';
import type { Room, Tablet } from './types.js';

/** The fields by which a tablet carries its room, or no room. */
function roomFields(room: Room | null | undefined) {
  return { roomId: room?.id ?? null, roomName: room?.name ?? '' };
}

function checkRemark(value: unknown): string {
  if (typeof value !== 'string') throw badRequest('备注无效');
  return value;
}

function checkActive(value: unknown): boolean {
  if (typeof value !== 'boolean') throw badRequest('启用状态无效');
  return value;
}

export class Tablets extends EditedRecords<Tablet> {
  constructor(
    clock: Clock,
    private roomById: (id: number) => Room | undefined,
  ) {
    super('平板不存在', clock);
  }

  seed(rows: NonNullable<SeedFile['tablets']>, now: string): void {
    for (const t of rows) {
      const room = t.roomId != null ? this.roomById(t.roomId) : undefined;
      const fields = {
        id: t.id,
        remark: t.remark ?? '',
        ...roomFields(room),
        isActive: t.isActive ?? true,
      };
      this.keepAt(t.id, fields, now);
    }
  }

  protected searched(t: Tablet) {
    return [t.remark, t.roomName];
  }

  protected listOrder(a: Tablet, b: Tablet) {
    return b.id - a.id;
  }

  /** The room's active tablets in id order. */
  ofRoom(roomId: number): Tablet[] {
    return this.sorted((a, b) => a.id - b.id).filter((t) => t.roomId === roomId && t.isActive);
  }

  private roomRef(value: unknown): Room | null {
    return boundRecord(value, this.roomById, ['房间编号无效', '绑定的房间不存在']);
  }

  create(body: Body): Tablet {
    const remark = has(body, 'remark') ? checkRemark(body.remark).trim() : '';
    const room = has(body, 'roomId') ? this.roomRef(body.roomId) : null;
    const isActive = has(body, 'isActive') ? checkActive(body.isActive) : true;
    return this.insert((id) => ({ id, remark, ...roomFields(room), isActive }));
  }

  /** Changes only the fields present in the body. */
  update(id: number, body: Body): Tablet {
    return this.revise(id, (next) => {
      if (has(body, 'remark')) next.remark = checkRemark(body.remark).trim();
      if (has(body, 'roomId')) Object.assign(next, roomFields(this.roomRef(body.roomId)));
      if (has(body, 'isActive')) next.isActive = checkActive(body.isActive);
    });
  }

  /** A bound room was renamed. */
  renameRoom(roomId: number, name: string): void {
    for (const tablet of this.where((t) => t.roomId === roomId)) tablet.roomName = name;
  }

  /** A bound room was deleted. */
  unbindRoom(roomId: number): void {
    for (const tablet of this.where((t) => t.roomId === roomId)) {
      Object.assign(tablet, roomFields(null));
    }
  }
}
