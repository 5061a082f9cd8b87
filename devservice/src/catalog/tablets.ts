// Player tablets, each bound to at most one room whose name it carries.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest, notFound } from '../http/envelope.js';
import { matchesKeyword, pageOf, type PageQuery } from '../http/paging.js';
import { has, trimmed, type Body } from './body.js';
import type { SeedFile } from './seed.js';
import type { Room, Tablet } from './types.js';

export class Tablets {
  private tablets = new Map<number, Tablet>();
  private nextId = 1;

  constructor(
    private clock: Clock,
    private roomById: (id: number) => Room | undefined,
  ) {}

  seed(rows: NonNullable<SeedFile['tablets']>, now: string): void {
    for (const t of rows) {
      const room = t.roomId != null ? this.roomById(t.roomId) : undefined;
      this.tablets.set(t.id, {
        id: t.id,
        remark: t.remark ?? '',
        roomId: room ? room.id : null,
        roomName: room ? room.name : '',
        isActive: t.isActive ?? true,
        createdAt: now,
        updatedAt: now,
      });
      this.nextId = Math.max(this.nextId, t.id + 1);
    }
  }

  list(query: PageQuery) {
    const rows = [...this.tablets.values()]
      .filter((t) => matchesKeyword(query.keyword, t.remark, t.roomName))
      .sort((a, b) => b.id - a.id);
    return pageOf(rows, query);
  }

  get(id: number): Tablet {
    const tablet = this.tablets.get(id);
    if (!tablet) throw notFound('平板不存在');
    return tablet;
  }

  /** The room's active tablets in id order. */
  ofRoom(roomId: number): Tablet[] {
    return [...this.tablets.values()]
      .filter((t) => t.roomId === roomId && t.isActive)
      .sort((a, b) => a.id - b.id);
  }

  private roomRef(value: unknown): Room | null {
    if (value === null) return null;
    if (!Number.isInteger(value)) throw badRequest('房间编号无效');
    const room = this.roomById(value as number);
    if (!room) throw badRequest('绑定的房间不存在');
    return room;
  }

  create(body: Body): Tablet {
    if (has(body, 'remark') && typeof body.remark !== 'string') throw badRequest('备注无效');
    const room = has(body, 'roomId') ? this.roomRef(body.roomId) : null;
    if (has(body, 'isActive') && typeof body.isActive !== 'boolean')
      throw badRequest('启用状态无效');
    const now = isoTime(this.clock.now());
    const tablet: Tablet = {
      id: this.nextId++,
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
    this.tablets.set(id, next);
    return next;
  }

  delete(id: number): void {
    this.get(id);
    this.tablets.delete(id);
  }

  /** A bound room was renamed. */
  renameRoom(roomId: number, name: string): void {
    for (const t of this.tablets.values()) if (t.roomId === roomId) t.roomName = name;
  }

  /** A bound room was deleted. */
  unbindRoom(roomId: number): void {
    for (const t of this.tablets.values()) {
      if (t.roomId === roomId) {
        t.roomId = null;
        t.roomName = '';
      }
    }
  }
}
