// A session's runtime, decisions, control and locked media.

import type { FastifyInstance, FastifyReply } from 'fastify';
import type { ServiceState } from '../state.js';
import { notFound, success } from '../http/envelope.js';
import { runtimeSnapshot } from '../sessions/snapshot.js';
import { applyControl, readControlRequest } from '../sessions/control.js';
import { onRetry, onStart, react } from '../sessions/ai-host.js';
import { idParam } from './params.js';
import type { MediaBody } from '../media/store.js';

type SessionParams = { Params: { id: string } };

export function sendMedia(reply: FastifyReply, media: MediaBody) {
  reply.type(media.mimeType).header('content-length', media.byteSize);
  return reply.send(media.open());
}

export function sessionRoutes(admin: FastifyInstance, state: ServiceState) {
  const session = (id: unknown) => {
    state.sessions.tick();
    return state.sessions.get(idParam(id, '场次不存在'));
  };

  admin.get<SessionParams>('/game-sessions/:id/runtime', async (req) =>
    success(runtimeSnapshot(session(req.params.id), state.clock.now())),
  );

  admin.get<SessionParams>('/game-sessions/:id/decisions', async (req) =>
    success([...session(req.params.id).decisions].reverse()),
  );

  admin.post<SessionParams>('/game-sessions/:id/control', async (req) => {
    const s = session(req.params.id);
    const request = readControlRequest(req.body);
    state.sessions.receivedKeys.control(request.idempotencyKey, s.gameSessionId, request.operation);
    if (applyControl(s, request, state.clock)) {
      if (request.operation === 'start') onStart(s, state.clock);
      else if (request.operation === 'resume') react(s, state.clock);
      else if (request.operation === 'retry') onRetry(s, state.clock);
    }
    return success(runtimeSnapshot(s, state.clock.now()));
  });

  admin.get<{ Params: { id: string; documentId: string; assetId: string } }>(
    '/game-sessions/:id/documents/:documentId/media/:assetId',
    async (req, reply) => {
      const s = session(req.params.id);
      const doc = s.locked.content.documents.find((d) => d.documentId === req.params.documentId);
      if (!doc) throw notFound('资料不存在');
      if (!doc.media.some((m) => m.assetId === req.params.assetId)) {
        throw notFound('资料中没有这个媒体文件');
      }
      const media = state.catalog.media.get(req.params.assetId);
      if (!media) throw notFound('媒体文件不存在');
      return sendMedia(reply, media);
    },
  );
}
