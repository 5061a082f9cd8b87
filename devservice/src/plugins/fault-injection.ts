// Injected faults (http/faults.ts) applied to the requests they name, except preflights, the
// control API under /__dev/ and the replays this plugin makes itself. A delay waits before
// the request is handled; a late answer holds the answer back once the request is handled; a
// status or a redirect answers instead of the route; a body fault replays the request to get
// the real answer and sends that damaged.

import fp from 'fastify-plugin';
import type { FastifyReply, FastifyRequest } from 'fastify';
import { randomBytes } from 'node:crypto';
import { failure } from '../http/envelope.js';
import { bodyFaultKinds, type Fault, type FaultTable } from '../http/faults.js';
import { sendDamaged } from '../http/raw-response.js';

declare module 'fastify' {
  interface FastifyRequest {
    /** How long this request's answer is held back after it was handled. */
    lateAnswerMs: number | null;
    /** The body fault to apply once the real answer is known. */
    bodyFault: Fault | null;
  }
}

export interface FaultInjectionOptions {
  faults: FaultTable;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Applies a fault that acts before the route: waits for a delay, notes a late answer or a body
 * fault on the request, or answers in the route's place with a status or a redirect.
 */
async function applyEarlyFault(fault: Fault, request: FastifyRequest, reply: FastifyReply) {
  if (fault.kind === 'delay') {
    await sleep(fault.delayMs);
    return;
  }
  if (fault.kind === 'late-answer') {
    request.lateAnswerMs = fault.delayMs;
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
  request.bodyFault = fault;
}

/** The parsed body of a request as the payload of its replay. */
function replayPayload(body: unknown) {
  if (body === undefined || body === null) return undefined;
  if (Buffer.isBuffer(body) || typeof body === 'string') return body;
  return JSON.stringify(body);
}

export const faultInjection = fp<FaultInjectionOptions>(
  async (app, { faults }) => {
    // Replays of a faulted request carry this header so that they are answered normally.
    const replaySecret = randomBytes(16).toString('hex');
    const isReplay = (request: FastifyRequest) =>
      request.headers['x-devservice-replay'] === replaySecret;
    const faultFor = (request: FastifyRequest): Fault | null => {
      if (request.method === 'OPTIONS' || isReplay(request)) return null;
      const path = request.url.split('?')[0];
      if (path.startsWith('/__dev/')) return null;
      return faults.take(request.method, path);
    };

    app.decorateRequest('lateAnswerMs', null);
    app.decorateRequest('bodyFault', null);

    app.addHook('onRequest', async (request, reply) => {
      const fault = faultFor(request);
      if (fault) return applyEarlyFault(fault, request, reply);
    });

    // The request has been handled; only its answer waits.
    app.addHook('onSend', async (request, _reply, payload) => {
      if (request.lateAnswerMs !== null) await sleep(request.lateAnswerMs);
      return payload;
    });

    app.addHook('preHandler', async (request, reply) => {
      const fault = request.bodyFault;
      if (!fault || !bodyFaultKinds.includes(fault.kind)) return;
      reply.hijack();
      const answer = await app.inject({
        method: request.method,
        url: request.url,
        headers: { ...request.headers, 'x-devservice-replay': replaySecret },
        payload: replayPayload(request.body),
      });
      await sendDamaged(
        request.raw.socket,
        { statusCode: answer.statusCode, headers: answer.headers, body: answer.rawPayload },
        fault,
      );
    });
  },
  { name: 'fault-injection' },
);
