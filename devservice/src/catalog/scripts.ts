// Scripts of the venue: name, introduction and remark. Their package versions are kept apart
// (package-versions.ts).

import type { Clock } from '../clock.js';
import { badRequest } from '../http/envelope.js';
import { has, trimmed, type Body } from './body.js';
import { EditedRecords, type Ties } from './edited-records.js';
import type { SeedFile } from './seed.js';
import type { Script } from './types.js';

export class Scripts extends EditedRecords<Script> {
  constructor(clock: Clock, ties?: Ties<Script>) {
    super('剧本不存在', clock, ties);
  }

  seed(rows: SeedFile['scripts'], now: string): void {
    for (const s of rows) {
      const fields = {
        scriptId: s.scriptId,
        name: s.name,
        intro: s.intro,
        remark: s.remark ?? null,
      };
      this.keepAt(s.scriptId, fields, s.updatedAt ?? now);
    }
  }

  protected searched(s: Script) {
    return [s.name, s.intro];
  }

  protected listOrder(a: Script, b: Script) {
    return b.scriptId - a.scriptId;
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
    return this.insert((scriptId) => ({
      scriptId,
      name: fields.name!,
      intro: fields.intro!,
      remark: fields.remark ?? null,
    }));
  }

  update(id: number, body: Body): Script {
    return this.revise(id, (next) => Object.assign(next, this.fields(body, true)));
  }
}
