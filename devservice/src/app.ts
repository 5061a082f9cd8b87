// The HTTP service: CORS, the envelope for every failure, sign-in on /admin/, injected faults,
// and the routes.

import Fastify, { type FastifyError, type FastifyInstance, type FastifyRequest } from 'fastify';
import cors from '@fastify/cors';
import { randomBytes } from 'node:crypto';
import type { ServiceState } from './state.js';
import { ApiFailure, failure } from './http/envelope.js';
import { corsMethods, corsRequestHeaders, isConsoleOrigin } from './http/cors.js';
import { bodyFaultKinds } from './http/faults.js';
import { sendDamaged } from './http/raw-response.js';
import { authRoutes } from './routes/auth.js';
import { catalogRoutes, downloadRoutes } from './routes/catalog.js';
import { sessionRoutes } from './routes/sessions.js';
import { voiceRoutes } from './routes/voice.js';
import { devRoutes } from './dev/routes.js';
import { maxTranscribeBytes } from './sessions/voice-input.js';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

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
  // Replays of a faulted request carry this header so that they are answered normally.
  const replaySecret = randomBytes(16).toString('hex');

  // The console sends `Content-Type: application/json` with every request, bodiless ones included.
  app.removeContentTypeParser('application/json');
  app.addContentTypeParser('application/json', { parseAs: 'string' }, (_req, body, done) => {
    const text = (body as string).trim();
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
    const mapped = fastifyFailure(error as FastifyError);
    if (mapped.status === 500)
      process.stderr.write(`devservice: ${(error as Error).stack ?? error}\n`);
    return reply.code(mapped.status).send(failure(mapped.status, mapped.code, mapped.msg));
  });
  app.setNotFoundHandler((_request, reply) =>
    reply.code(404).send(failure(404, 'NOT_FOUND', '接口不存在')),
  );

  const isReplay = (request: FastifyRequest) =>
    request.headers['x-devservice-replay'] === replaySecret;
  const faultFor = (request: FastifyRequest) => {
    if (request.method === 'OPTIONS' || isReplay(request)) return null;
    const path = request.url.split('?')[0];
    if (path.startsWith('/__dev/')) return null;
    return state.faults.take(request.method, path);
  };

  app.after(() => {
    app.addHook('onRequest', async (request, reply) => {
      const fault = faultFor(request);
      if (!fault) return;
      if (fault.kind === 'delay') {
        await sleep(fault.delayMs);
        return;
      }
      if (fault.kind === 'late-answer') {
        (request as FastifyRequest & { lateAnswerMs?: number }).lateAnswerMs = fault.delayMs;
        return;
      }
      if (fault.kind === 'status') {
        reply.code(fault.status);
        if (fault.status === 204 || fault.status === 304) return reply.send();
        return reply.send(failure(fault.status, 'FAULT_INJECTED', '服务暂时不可用（注入的故障）'));
      }
      if (fault.kind === 'redirect') {
        const separator = request.url.includes('?') ? '&' : '?';
        const location = fault.location ?? `${request.url}${separator}redirected=1`;
        return reply
          .code(fault.status)
          .header('location', location)
          .send(failure(fault.status, 'REDIRECT', '资源已移动'));
      }
      // Body faults need the real answer first; they are applied once the body is parsed.
      (request as FastifyRequest & { bodyFault?: typeof fault }).bodyFault = fault;
    });

    // Every /admin/ path needs the bearer token, unknown ones included.
    app.addHook('onRequest', async (request) => {
      const path = request.url.split('?')[0];
      if (request.method !== 'OPTIONS' && (path === '/admin' || path.startsWith('/admin/'))) {
        state.accounts.authenticate(request.headers.authorization);
      }
    });

    // The request has been handled; only its answer waits.
    app.addHook('onSend', async (request, _reply, payload) => {
      const ms = (request as FastifyRequest & { lateAnswerMs?: number }).lateAnswerMs;
      if (ms !== undefined) await sleep(ms);
      return payload;
    });

    app.addHook('preHandler', async (request, reply) => {
      const fault = (request as FastifyRequest & { bodyFault?: ReturnType<typeof faultFor> })
        .bodyFault;
      if (!fault || !bodyFaultKinds.includes(fault.kind)) return;
      reply.hijack();
      const body = request.body;
      const payload =
        body === undefined || body === null
          ? undefined
          : Buffer.isBuffer(body)
            ? body
            : typeof body === 'string'
              ? body
              : JSON.stringify(body);
      const answer = await app.inject({
        method: request.method as 'GET',
        url: request.url,
        headers: { ...request.headers, 'x-devservice-replay': replaySecret },
        payload,
      });
      await sendDamaged(
        request.raw.socket,
        { statusCode: answer.statusCode, headers: answer.headers, body: answer.rawPayload },
        fault,
      );
    });
  });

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
