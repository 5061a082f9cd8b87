// Scripts of the venue: name, introduction and remark. Their package versions are kept apart
// (package-versions.ts).

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest } from '../http/envelope.js';
import type { PageQuery } from '../http/paging.js';
import { has, trimmed, type Body } from './body.js';
import { RecordTable } from './record-table.js';
import type { SeedFile } from './seed.js';
import type { Script } from './types.js';

export class Scripts extends RecordTable<Script> {
  constructor(private clock: Clock) {
    super('剧本不存在');
  }

  seed(rows: SeedFile['scripts'], now: string): void {
    for (const s of rows) {
      this.keep(s.scriptId, {
        scriptId: s.scriptId,
        name: s.name,
        intro: s.intro,
        remark: s.remark ?? null,
        createdAt: s.updatedAt ?? now,
        updatedAt: s.updatedAt ?? now,
      });
    }
  }

  list(query: PageQuery) {
    return this.page(
      query,
      (s) => [s.name, s.intro],
      (a, b) => b.scriptId - a.scriptId,
    );
  }

  private fields(body: Body, partial: boolean) {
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

  create(body: Body): Script {
    const fields = this.fields(body, false);
    const now = isoTime(this.clock.now());
    const script: Script = {
      scriptId: this.newId(),
      name: fields.name!,
      intro: fields.intro!,
      remark: fields.remark ?? null,
      createdAt: now,
      updatedAt: now,
    };
    this.set(script.scriptId, script);
    return script;
  }

  update(id: number, body: Body): Script {
    const script = this.get(id);
    const next: Script = { ...script, ...this.fields(body, true) };
    next.updatedAt = isoTime(this.clock.now());
    this.set(id, next);
    return next;
  }
}
