// A service instance for tests: the bundled seed, a clock that moves only when told, tones
// instead of speech, and requests through Fastify's inject.

import { after, afterEach, before, beforeEach } from 'node:test';
import type { FastifyInstance, LightMyRequestResponse } from 'fastify';
import { ManualClock } from '../src/clock.js';
import { defaultSeedPath, readSeedFile } from '../src/catalog/seed.js';
import { ServiceState } from '../src/state.js';
import { buildApp } from '../src/app.js';
import { createSynthesizer } from '../src/voice/synth.js';

export const adminPhone = '13900000001';
export const adminPassword = 'test-password';

export interface TestService {
  app: FastifyInstance;
  state: ServiceState;
  clock: ManualClock;
  token: string;
  call(
    method: string,
    url: string,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<LightMyRequestResponse & { json(): any }>;
  /** An envelope call with the sign-in token; answers the parsed envelope and status. */
  api(
    method: string,
    url: string,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<{ status: number; code: string; msg: string; data: any }>;
  close(): Promise<void>;
}

export async function startService(): Promise<TestService> {
  const seed = readSeedFile(defaultSeedPath);
  if (!seed.ok) throw new Error(seed.error);
  const clock = new ManualClock();
  const state = new ServiceState(
    clock,
    seed,
    { phone: adminPhone, password: adminPassword },
    { synthesizer: createSynthesizer(true) },
  );
  const app = buildApp(state);
  await app.ready();
  const call: TestService['call'] = (method, url, body, headers = {}) =>
    app.inject({
      method: method as 'GET',
      url,
      headers: { 'content-type': 'application/json', ...headers },
      payload: body === undefined ? undefined : Buffer.isBuffer(body) ? body : JSON.stringify(body),
    }) as never;
  const login = await call('POST', '/auth/login', { phone: adminPhone, password: adminPassword });
  const token = login.json().data.token as string;
  const service: TestService = {
    app,
    state,
    clock,
    token,
    call,
    async api(method, url, body, headers = {}) {
      const res = await call(method, url, body, { authorization: `Bearer ${token}`, ...headers });
      const envelope = res.json();
      return { status: res.statusCode, ...envelope };
    },
    close: () => app.close(),
  };
  return service;
}

/** Prepares room 1's session and makes its table ready to start. */
export async function readySession(service: TestService, roomId = 1): Promise<number> {
  const prepared = await service.api('POST', `/admin/rooms/${roomId}/game-sessions/prepare`, {
    idempotencyKey: `key-${roomId}-${Math.random()}`,
  });
  if (prepared.status !== 200) throw new Error(prepared.msg);
  const id = prepared.data.gameSessionId as number;
  await service.call('POST', `/__dev/sessions/${id}/table/ready`);
  return id;
}

export async function runtime(service: TestService, id: number) {
  return (await service.api('GET', `/admin/game-sessions/${id}/runtime`)).data;
}

let keyCounter = 0;
export async function control(
  service: TestService,
  id: number,
  operation: string,
  revision?: number,
) {
  const expectedRevision = revision ?? (await runtime(service, id)).session.revision;
  return service.api('POST', `/admin/game-sessions/${id}/control`, {
    operation,
    expectedRevision,
    idempotencyKey: `control-${++keyCounter}`,
  });
}

/** Claims the voice lease for `owner`; answers the command fields later calls need. */
export async function claimLease(service: TestService, id: number, owner = 'console-a') {
  const res = await service.api('POST', `/admin/game-sessions/${id}/voice/microphone`, {
    operation: 'claim',
    owner,
    leaseToken: '',
    captureGeneration: 0,
  });
  if (res.status !== 200) throw new Error(res.msg);
  return {
    owner,
    leaseToken: res.data.dmToken as string,
    captureGeneration: res.data.captureGeneration as number,
  };
}

export type TestLease = Awaited<ReturnType<typeof claimLease>>;

/** A seated session that the console started while holding the voice lease. */
export async function runningSessionWithLease(service: TestService) {
  const id = await readySession(service);
  const lease = await claimLease(service, id);
  await control(service, id, 'start');
  return { id, lease };
}

/** Makes the service listen on a free loopback port; answers its port. */
export async function listenOnFreePort(service: TestService): Promise<number> {
  await service.app.listen({ host: '127.0.0.1', port: 0 });
  return (service.app.server.address() as { port: number }).port;
}

export function leaseHeaders(lease: {
  owner: string;
  leaseToken: string;
  captureGeneration: number;
}) {
  return {
    'x-voice-owner': lease.owner,
    'x-voice-token': lease.leaseToken,
    'x-capture-generation': String(lease.captureGeneration),
  };
}

/**
 * Gives each test of the enclosing `describe` a fresh service, set up by `setUp`; `take` gets
 * what `setUp` answers (into the test file's own variables) and the service closes after the test.
 */
function eachTest<T>(setUp: (service: TestService) => Promise<T>, take: (fixture: T) => void) {
  let service: TestService | undefined;
  beforeEach(async () => {
    service = await startService();
    take(await setUp(service));
  });
  afterEach(() => service?.close());
}

/** A fresh service for each test. */
export function eachTestService(take: (service: TestService) => void) {
  eachTest(async (service) => service, take);
}

/** A fresh service with a prepared session whose table is ready, for each test. */
export function eachTestReadySession(
  take: (fixture: { service: TestService; id: number }) => void,
) {
  eachTest(async (service) => ({ service, id: await readySession(service) }), take);
}

/** A fresh service with a session that the console started holding the voice lease, for each test. */
export function eachTestRunningSession(
  take: (fixture: { service: TestService; id: number; lease: TestLease }) => void,
) {
  eachTest(async (service) => ({ service, ...(await runningSessionWithLease(service)) }), take);
}

/** One service for all tests of the enclosing `describe`, listening on a free loopback port. */
export function listeningService(
  take: (fixture: { service: TestService; origin: string }) => void,
) {
  let service: TestService | undefined;
  before(async () => {
    service = await startService();
    take({ service, origin: `http://127.0.0.1:${await listenOnFreePort(service)}` });
  });
  after(() => service?.close());
}
