// Player tablets, each bound to at most one room whose name it carries.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest } from '../http/envelope.js';
import type { PageQuery } from '../http/paging.js';
import { has, trimmed, type Body } from './body.js';
import { boundRecord, RecordTable } from './record-table.js';
import type { SeedFile } from './seed.js';
import type { Room, Tablet } from './types.js';

export class Tablets extends RecordTable<Tablet> {
  constructor(
    private clock: Clock,
    private roomById: (id: number) => Room | undefined,
  ) {
    super('平板不存在');
  }

  seed(rows: NonNullable<SeedFile['tablets']>, now: string): void {
    for (const t of rows) {
      const room = t.roomId != null ? this.roomById(t.roomId) : undefined;
      this.keep(t.id, {
        id: t.id,
        remark: t.remark ?? '',
        roomId: room ? room.id : null,
        roomName: room ? room.name : '',
        isActive: t.isActive ?? true,
        createdAt: now,
        updatedAt: now,
      });
    }
  }

  list(query: PageQuery) {
    return this.page(
      query,
      (t) => [t.remark, t.roomName],
      (a, b) => b.id - a.id,
    );
  }

  /** The room's active tablets in id order. */
  ofRoom(roomId: number): Tablet[] {
    return this.sorted((a, b) => a.id - b.id).filter((t) => t.roomId === roomId && t.isActive);
  }

  private roomRef(value: unknown): Room | null {
    return boundRecord(value, this.roomById, ['房间编号无效', '绑定的房间不存在']);
  }

  create(body: Body): Tablet {
    if (has(body, 'remark') && typeof body.remark !== 'string') throw badRequest('备注无效');
    const room = has(body, 'roomId') ? this.roomRef(body.roomId) : null;
    if (has(body, 'isActive') && typeof body.isActive !== 'boolean')
      throw badRequest('启用状态无效');
    const now = isoTime(this.clock.now());
    const tablet: Tablet = {
      id: this.newId(),
      remark: trimmed(body.remark) ?? '',
      roomId: room?.id ?? null,
      roomName: room?.name ?? '',
      isActive: (body.isActive as boolean | undefined) ?? true,
      createdAt: now,
      updatedAt: now,
    };
    this.set(tablet.id, tablet);
    return tablet;
  }

  /** Changes only the fields present in the body. */
  update(id: number, body: Body): Tablet {
    const next = { ...this.get(id) };
    if (has(body, 'remark')) {
      if (typeof body.remark !== 'string') throw badRequest('备注无效');
      next.remark = body.remark.trim();
    }
    if (has(body, 'roomId')) {
      const room = this.roomRef(body.roomId);
      next.roomId = room?.id ?? null;
      next.roomName = room?.name ?? '';
    }
    if (has(body, 'isActive')) {
      if (typeof body.isActive !== 'boolean') throw badRequest('启用状态无效');
      next.isActive = body.isActive;
    }
    next.updatedAt = isoTime(this.clock.now());
    this.set(id, next);
    return next;
  }

  /** A bound room was renamed. */
  renameRoom(roomId: number, name: string): void {
    this.change(
      (t) => t.roomId === roomId,
      (t) => (t.roomName = name),
    );
  }

  /** A bound room was deleted. */
  unbindRoom(roomId: number): void {
    this.change(
      (t) => t.roomId === roomId,
      (t) => Object.assign(t, { roomId: null, roomName: '' }),
    );
  }
}
