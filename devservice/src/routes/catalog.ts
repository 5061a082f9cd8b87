// Rooms, scripts, tablets and app releases.

import type { FastifyInstance, FastifyRequest } from 'fastify';
import type { ServiceState } from '../state.js';
import { success } from '../http/envelope.js';
import { readPageQuery, type PageQuery } from '../http/paging.js';
import { releaseFile } from '../catalog/downloads.js';
import { bodyOf, idParam, type Body } from './params.js';
import { sessionReference } from '../sessions/snapshot.js';

type IdParams = { Params: { id: string } };

/** What the five routes of one kind of catalogue record call. */
interface RecordKind {
  list(query: PageQuery): unknown;
  get(id: number): unknown;
  create(body: Body): unknown;
  update(id: number, body: Body): unknown;
  delete(id: number): void;
}

/**
 * Lists and creates under `path`; reads, changes and deletes one record under `path/:param`.
 * Each call takes the kind from `kind()` anew: a reset of the stand-in puts a new catalogue in
 * the state.
 */
function recordRoutes(
  admin: FastifyInstance,
  path: string,
  [param, missing]: [string, string],
  kind: () => RecordKind,
) {
  type Params = { Params: Record<string, string> };
  const id = (req: FastifyRequest<Params>) => idParam(req.params[param], missing);
  const one = `${path}/:${param}`;
  admin.get(path, async (req) => success(kind().list(readPageQuery(req.query))));
  admin.post(path, async (req) => success(kind().create(bodyOf(req.body))));
  admin.get<Params>(one, async (req) => success(kind().get(id(req))));
  admin.put<Params>(one, async (req) => success(kind().update(id(req), bodyOf(req.body))));
  admin.delete<Params>(one, async (req) => {
    kind().delete(id(req));
    return success(null);
  });
}

export function catalogRoutes(admin: FastifyInstance, state: ServiceState) {
  const roomId = (v: unknown) => idParam(v, '房间不存在');
  const releaseId = (v: unknown) => idParam(v, '应用版本不存在');

  recordRoutes(admin, '/rooms', ['id', '房间不存在'], () => state.catalog.rooms);
  admin.post<IdParams>('/rooms/:id/game-sessions/prepare', async (req) =>
    success(sessionReference(state.sessions.prepare(roomId(req.params.id), req.body))),
  );
  admin.get<IdParams>('/rooms/:id/game-sessions/latest', async (req) => {
    const latest = state.sessions.latest(roomId(req.params.id));
    return success(latest ? sessionReference(latest) : null);
  });

  recordRoutes(admin, '/scripts', ['scriptId', '剧本不存在'], () => state.catalog.scripts);
  admin.get<{ Params: { scriptId: string } }>('/scripts/:scriptId/package-versions', async (req) =>
    success(state.catalog.packageVersions(idParam(req.params.scriptId, '剧本不存在'))),
  );

  recordRoutes(admin, '/tablets', ['id', '平板不存在'], () => state.catalog.tablets);

  admin.get('/app-releases', async () =>
    success(state.catalog.listReleases().map(({ fileName: _f, ...r }) => r)),
  );
  admin.delete<IdParams>('/app-releases/:id', async (req) => {
    state.catalog.deleteRelease(releaseId(req.params.id));
    return success(null);
  });
  admin.post<IdParams>('/app-releases/:id/download-url', async (req) => {
    const release = state.catalog.downloadableRelease(releaseId(req.params.id));
    const ticket = state.downloads.issue(release.id);
    const path = `/downloads/app-releases/${release.id}/${encodeURIComponent(release.fileName)}`;
    return success({
      downloadUrl: `${state.publicOrigin}${path}?ticket=${ticket}`,
      fileName: release.fileName,
      fileSize: release.fileSize,
    });
  });
}

/** The download address itself: no sign-in, the ticket in the query authorises it. */
export function downloadRoutes(app: FastifyInstance, state: ServiceState) {
  app.get<{ Params: { id: string; file: string }; Querystring: { ticket?: string } }>(
    '/downloads/app-releases/:id/:file',
    async (req, reply) => {
      const id = idParam(req.params.id, '下载地址无效');
      const release = state.catalog.release(id);
      if (!state.downloads.valid(req.query.ticket, id) || req.params.file !== release.fileName) {
        reply.code(403).type('text/plain; charset=utf-8');
        return '下载地址无效或已过期';
      }
      reply
        .type('application/vnd.android.package-archive')
        .header('content-length', release.fileSize)
        .header('content-disposition', `attachment; filename="${release.fileName}"`);
      return reply.send(releaseFile(release));
    },
  );
}
