// The test control API under /__dev/: loopback only, no sign-in. It drives the simulated
// tables, the clock, faults and seeds.

import type { FastifyInstance } from 'fastify';
import type { ServiceState } from '../state.js';
import { badRequest, forbidden, notFound, success } from '../http/envelope.js';
import { isConsoleOrigin } from '../http/cors.js';
import { readSeedFile, defaultSeedPath } from '../catalog/seed.js';
import { runtimeSnapshot } from '../sessions/snapshot.js';
import { leaseRecord } from '../sessions/microphone.js';
import { queueListing } from '../sessions/playback.js';
import {
  askQuestion,
  enterTablets,
  failAiHost,
  finishGame,
  giveFloor,
  openTimedActivity,
  prepareTablets,
  queueTranscripts,
  sayLine,
  seatPlayers,
} from '../sessions/table.js';
import { bodyOf, idParam } from '../routes/params.js';
import { createSyntheticPackage } from './synthetic.js';
import { Outage } from './outage.js';

type SessionParams = { Params: { id: string } };

export function isLoopback(address: string | undefined): boolean {
  if (!address) return false;
  return address === '::1' || /^(::ffff:)?127\./.test(address);
}

/** A handle on one session that ticks the service first, as every route of the service does. */
function sessionReader(state: ServiceState) {
  const session = (id: unknown) => {
    state.sessions.tick();
    return state.sessions.get(idParam(id, '场次不存在'));
  };
  const snapshot = (id: unknown) => runtimeSnapshot(session(id), state.clock.now());
  return { session, snapshot };
}

function guardLoopback(dev: FastifyInstance) {
  dev.addHook('onRequest', async (request) => {
    if (!isLoopback(request.ip)) throw forbidden('控制接口只接受本机请求');
    const origin = request.headers.origin;
    if (origin !== undefined && !isConsoleOrigin(origin)) throw forbidden('控制接口不接受该来源');
  });
}

/** Health, reset to a seed, and the list and inner state of the sessions. */
function serviceRoutes(dev: FastifyInstance, state: ServiceState) {
  const { session } = sessionReader(state);
  dev.get('/health', async () => success({ ok: true, now: state.clock.now() }));

  dev.post('/reset', async (req) => {
    const body = bodyOf(req.body);
    if (body.seedFile !== undefined && typeof body.seedFile !== 'string') {
      throw badRequest('seedFile 必须是文件路径');
    }
    const loaded = readSeedFile(
      (body.seedFile as string | undefined) ?? state.seedPath ?? defaultSeedPath,
    );
    if (!loaded.ok) throw badRequest(loaded.error);
    state.load(loaded);
    if (body.clearFaults !== false) state.faults.clear();
    return success({
      rooms: state.catalog.rooms.list({ page: 1, pageSize: 1, keyword: '' }).total,
    });
  });

  dev.get('/sessions', async () =>
    success(
      state.sessions.all().map((s) => ({
        gameSessionId: s.gameSessionId,
        roomId: s.roomId,
        status: s.status,
        revision: s.revision,
      })),
    ),
  );

  dev.get<SessionParams>('/sessions/:id', async (req) => {
    const s = session(req.params.id);
    return success({
      runtime: runtimeSnapshot(s, state.clock.now()),
      queue: queueListing(s),
      microphone: leaseRecord(s, null, state.clock.now()),
      decisions: s.decisions,
    });
  });
}

/** The players' tablets: entering, preparing resources, taking seats, all three at once. */
function tabletRoutes(dev: FastifyInstance, state: ServiceState) {
  const { session, snapshot } = sessionReader(state);
  dev.post<SessionParams>('/sessions/:id/tablets/enter', async (req) => {
    enterTablets(session(req.params.id), bodyOf(req.body), state.clock);
    return success(snapshot(req.params.id));
  });
  dev.post<SessionParams>('/sessions/:id/tablets/prepare', async (req) => {
    prepareTablets(session(req.params.id), bodyOf(req.body));
    return success(snapshot(req.params.id));
  });
  dev.post<SessionParams>('/sessions/:id/tablets/seat', async (req) => {
    seatPlayers(session(req.params.id), bodyOf(req.body));
    return success(snapshot(req.params.id));
  });
  dev.post<SessionParams>('/sessions/:id/table/ready', async (req) => {
    const s = session(req.params.id);
    enterTablets(s, {}, state.clock);
    prepareTablets(s, {});
    seatPlayers(s, {});
    return success(snapshot(req.params.id));
  });
}

/** What happens at the table: questions, lines, timed activities, the floor, the end, failures. */
function tableRoutes(dev: FastifyInstance, state: ServiceState) {
  const { session, snapshot } = sessionReader(state);
  dev.post<SessionParams>('/sessions/:id/questions', async (req) => {
    const event = askQuestion(session(req.params.id), bodyOf(req.body), state.clock);
    return success({ event, runtime: snapshot(req.params.id) });
  });
  dev.post<SessionParams>('/sessions/:id/say', async (req) => {
    const message = sayLine(session(req.params.id), bodyOf(req.body), state.clock);
    return success({ message, runtime: snapshot(req.params.id) });
  });
  dev.post<SessionParams>('/sessions/:id/activities', async (req) => {
    const activity = openTimedActivity(session(req.params.id), bodyOf(req.body), state.clock);
    return success({ activityId: activity.activityId, runtime: snapshot(req.params.id) });
  });
  dev.post<SessionParams>('/sessions/:id/floor', async (req) => {
    giveFloor(session(req.params.id), bodyOf(req.body));
    return success(leaseRecord(session(req.params.id), null, state.clock.now()));
  });
  dev.post<SessionParams>('/sessions/:id/end', async (req) => {
    finishGame(session(req.params.id), state.clock);
    return success(snapshot(req.params.id));
  });
  dev.post<SessionParams>('/sessions/:id/ai-failure', async (req) => {
    failAiHost(session(req.params.id), bodyOf(req.body), state.clock);
    return success(snapshot(req.params.id));
  });
}

/** The transcripts the next speech uploads get, and the voice inputs and transcriptions filed. */
function speechRoutes(dev: FastifyInstance, state: ServiceState) {
  const { session } = sessionReader(state);
  dev.post<SessionParams>('/sessions/:id/transcripts', async (req) =>
    success(queueTranscripts(session(req.params.id), bodyOf(req.body))),
  );
  dev.get<SessionParams>('/sessions/:id/playback-log', async (req) =>
    success(session(req.params.id).playbackLog),
  );
  dev.get<SessionParams>('/sessions/:id/voice-inputs', async (req) => {
    const s = session(req.params.id);
    return success({
      inputs: s.voiceInputs.map(({ owner: _o, ...v }) => v),
      transcriptions: s.transcriptions,
    });
  });
}

function clockRoutes(dev: FastifyInstance, state: ServiceState) {
  dev.get('/clock', async () => success({ now: state.clock.now() }));
  dev.post('/clock/advance', async (req) => {
    const ms = bodyOf(req.body).ms;
    if (!Number.isInteger(ms) || (ms as number) < 0) throw badRequest('ms 必须是非负整数');
    state.clock.advance(ms as number);
    state.sessions.tick();
    return success({ now: state.clock.now() });
  });
}

/** Injected faults, and the whole service going away for a while. */
function faultRoutes(dev: FastifyInstance, state: ServiceState) {
  dev.get('/faults', async () => success(state.faults.list()));
  dev.post('/faults', async (req) => success(state.faults.add(req.body)));
  dev.delete('/faults', async () => {
    state.faults.clear();
    return success(null);
  });
  dev.delete<{ Params: { id: string } }>('/faults/:id', async (req) => {
    if (!state.faults.remove(idParam(req.params.id, '故障不存在'))) throw notFound('故障不存在');
    return success(null);
  });

  const outage = new Outage(dev.server);
  dev.addHook('onClose', async () => outage.shutdown());
  dev.post('/outage', async (req, reply) => {
    const ms = bodyOf(req.body).ms;
    if (!Number.isInteger(ms) || (ms as number) < 1 || (ms as number) > 600_000) {
      throw badRequest('ms 必须是 1 到 600000 之间的整数');
    }
    // The answer goes out first; the socket closes once it has been written.
    reply.raw.once('finish', () => outage.begin(ms as number));
    return success({ ms });
  });
}

export function devRoutes(dev: FastifyInstance, state: ServiceState) {
  guardLoopback(dev);
  serviceRoutes(dev, state);
  tabletRoutes(dev, state);
  tableRoutes(dev, state);
  speechRoutes(dev, state);
  clockRoutes(dev, state);
  faultRoutes(dev, state);
  dev.post('/packages/synthetic', async (req) =>
    success(createSyntheticPackage(state, bodyOf(req.body))),
  );
  dev.get('/idempotency-keys', async () => success(state.sessions.receivedKeys.list()));
}
