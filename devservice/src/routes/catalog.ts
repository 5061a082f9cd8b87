// Rooms, scripts, tablets and app releases.

import type { FastifyInstance } from 'fastify';
import type { ServiceState } from '../state.js';
import { success } from '../http/envelope.js';
import { readPageQuery } from '../http/paging.js';
import { releaseFile } from '../catalog/downloads.js';
import { bodyOf, idParam } from './params.js';
import { sessionReference } from '../sessions/snapshot.js';

type IdParams = { Params: { id: string } };
type ScriptParams = { Params: { scriptId: string } };

export function catalogRoutes(admin: FastifyInstance, state: ServiceState) {
  const roomId = (v: unknown) => idParam(v, '房间不存在');
  const scriptId = (v: unknown) => idParam(v, '剧本不存在');
  const tabletId = (v: unknown) => idParam(v, '平板不存在');
  const releaseId = (v: unknown) => idParam(v, '应用版本不存在');

  admin.get('/rooms', async (req) => success(state.catalog.listRooms(readPageQuery(req.query))));
  admin.post('/rooms', async (req) => success(state.catalog.createRoom(bodyOf(req.body))));
  admin.get<IdParams>('/rooms/:id', async (req) =>
    success(state.catalog.room(roomId(req.params.id))),
  );
  admin.put<IdParams>('/rooms/:id', async (req) =>
    success(state.catalog.updateRoom(roomId(req.params.id), bodyOf(req.body))),
  );
  admin.delete<IdParams>('/rooms/:id', async (req) => {
    state.catalog.deleteRoom(roomId(req.params.id));
    return success(null);
  });
  admin.post<IdParams>('/rooms/:id/game-sessions/prepare', async (req) =>
    success(sessionReference(state.sessions.prepare(roomId(req.params.id), req.body))),
  );
  admin.get<IdParams>('/rooms/:id/game-sessions/latest', async (req) => {
    const latest = state.sessions.latest(roomId(req.params.id));
    return success(latest ? sessionReference(latest) : null);
  });

  admin.get('/scripts', async (req) =>
    success(state.catalog.listScripts(readPageQuery(req.query))),
  );
  admin.post('/scripts', async (req) => success(state.catalog.createScript(bodyOf(req.body))));
  admin.get<ScriptParams>('/scripts/:scriptId', async (req) =>
    success(state.catalog.script(scriptId(req.params.scriptId))),
  );
  admin.put<ScriptParams>('/scripts/:scriptId', async (req) =>
    success(state.catalog.updateScript(scriptId(req.params.scriptId), bodyOf(req.body))),
  );
  admin.delete<ScriptParams>('/scripts/:scriptId', async (req) => {
    state.catalog.deleteScript(scriptId(req.params.scriptId));
    return success(null);
  });
  admin.get<ScriptParams>('/scripts/:scriptId/package-versions', async (req) =>
    success(state.catalog.packageVersions(scriptId(req.params.scriptId))),
  );

  admin.get('/tablets', async (req) =>
    success(state.catalog.listTablets(readPageQuery(req.query))),
  );
  admin.post('/tablets', async (req) => success(state.catalog.createTablet(bodyOf(req.body))));
  admin.get<IdParams>('/tablets/:id', async (req) =>
    success(state.catalog.tablet(tabletId(req.params.id))),
  );
  admin.put<IdParams>('/tablets/:id', async (req) =>
    success(state.catalog.updateTablet(tabletId(req.params.id), bodyOf(req.body))),
  );
  admin.delete<IdParams>('/tablets/:id', async (req) => {
    state.catalog.deleteTablet(tabletId(req.params.id));
    return success(null);
  });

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
