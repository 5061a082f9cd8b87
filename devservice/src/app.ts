// The HTTP service: CORS, the envelope for every failure, injected faults (plugins/
// fault-injection.ts), sign-in on /admin/ (plugins/admin-auth.ts), and the routes.

import Fastify, { type FastifyError, type FastifyInstance } from 'fastify';
import cors from '@fastify/cors';
import type { ServiceState } from './state.js';
import { ApiFailure, failure } from './http/envelope.js';
import { corsMethods, corsRequestHeaders, isConsoleOrigin } from './http/cors.js';
import { authRoutes } from './routes/auth.js';
import { catalogRoutes, downloadRoutes } from './routes/catalog.js';
import { sessionRoutes } from './routes/sessions.js';
import { voiceRoutes } from './routes/voice.js';
import { devRoutes } from './dev/routes.js';
import { maxTranscribeBytes } from './sessions/voice-input.js';
import { adminAuth } from './plugins/admin-auth.js';
import { faultInjection } from './plugins/fault-injection.js';

function fastifyFailure(error: FastifyError): { status: number; code: string; msg: string } {
  const status = error.statusCode ?? 500;
  if (status === 413) return { status, code: 'PAYLOAD_TOO_LARGE', msg: '请求体过大' };
  if (status === 415)
    return { status, code: 'UNSUPPORTED_MEDIA_TYPE', msg: '不支持的请求内容类型' };
  if (status >= 400 && status < 500) return { status, code: 'BAD_REQUEST', msg: '请求格式无效' };
  return { status: 500, code: 'INTERNAL_ERROR', msg: '服务内部错误' };
}

export function buildApp(state: ServiceState): FastifyInstance {
  const app = Fastify({ logger: false, bodyLimit: maxTranscribeBytes + 1024 * 1024 });

  // The console sends `Content-Type: application/json` with every request, bodiless ones included.
  app.removeContentTypeParser('application/json');
  app.addContentTypeParser('application/json', { parseAs: 'string' }, (_req, body, done) => {
    const text = body.toString().trim();
    if (text === '') return done(null, null);
    try {
      done(null, JSON.parse(text));
    } catch {
      done(new ApiFailure(400, 'BAD_REQUEST', '请求体不是有效的 JSON'), undefined);
    }
  });
  app.addContentTypeParser('application/octet-stream', { parseAs: 'buffer' }, (_req, body, done) =>
    done(null, body),
  );

  app.register(cors, {
    origin: (origin, cb) => cb(null, isConsoleOrigin(origin)),
    methods: corsMethods,
    allowedHeaders: corsRequestHeaders,
    maxAge: 600,
    strictPreflight: false,
  });

  app.setErrorHandler((error: FastifyError | ApiFailure, _request, reply) => {
    if (error instanceof ApiFailure) {
      return reply.code(error.status).send(failure(error.status, error.code, error.message));
    }
    const mapped = fastifyFailure(error);
    if (mapped.status === 500) process.stderr.write(`devservice: ${error.stack ?? error}\n`);
    return reply.code(mapped.status).send(failure(mapped.status, mapped.code, mapped.msg));
  });
  app.setNotFoundHandler((_request, reply) =>
    reply.code(404).send(failure(404, 'NOT_FOUND', '接口不存在')),
  );

  app.register(faultInjection, { faults: state.faults });
  app.register(adminAuth, { accounts: state.accounts });

  authRoutes(app, state);
  downloadRoutes(app, state);
  app.register(
    async (admin) => {
      catalogRoutes(admin, state);
      sessionRoutes(admin, state);
      voiceRoutes(admin, state);
    },
    { prefix: '/admin' },
  );
  app.register(async (dev) => devRoutes(dev, state), { prefix: '/__dev' });
  return app;
}
