// The voice endpoints of a session: the microphone lease, the playback queue, cue audio,
// transcription and the console's spoken input.

import type { FastifyInstance, FastifyRequest } from 'fastify';
import type { ServiceState } from '../state.js';
import { badRequest, conflict, success } from '../http/envelope.js';
import {
  claimMicrophone,
  leaseRecord,
  readVoiceCommand,
  releaseMicrophone,
  requireLease,
} from '../sessions/microphone.js';
import {
  applyPlayback,
  playingItem,
  queueListing,
  readPlaybackRequest,
} from '../sessions/playback.js';
import { fileVoiceInput, transcribe, type LeaseHeaders } from '../sessions/voice-input.js';
import { idParam } from './params.js';
import type { GameSession } from '../sessions/types.js';

type SessionParams = { Params: { id: string } };

function leaseHeaders(request: FastifyRequest): LeaseHeaders {
  const header = (name: string) => {
    const v = request.headers[name];
    return Array.isArray(v) ? v[0] : (v ?? '');
  };
  const generationText = header('x-capture-generation') || '0';
  if (!/^\d{1,15}$/.test(generationText)) throw badRequest('采集代数无效');
  return {
    owner: header('x-voice-owner'),
    token: header('x-voice-token'),
    generation: Number(generationText),
  };
}

/** A pause or stop that happened while the request waited makes its answer stale. */
function stillPlayable(session: GameSession) {
  if (session.status === 'paused') throw conflict('场次已暂停，播报已中断');
  if (session.status === 'stopped') throw conflict('本局已结束，播报已停止');
}

function sessionOf(state: ServiceState, id: unknown) {
  state.sessions.tick();
  return state.sessions.get(idParam(id, '场次不存在'));
}

/** The microphone lease, and the playback queue its holder works through. */
function leaseRoutes(admin: FastifyInstance, state: ServiceState) {
  const session = (id: unknown) => sessionOf(state, id);
  const now = () => state.clock.now();

  admin.post<SessionParams>('/game-sessions/:id/voice/microphone', async (req) => {
    const s = session(req.params.id);
    const command = readVoiceCommand(req.body);
    switch (command.operation) {
      case 'claim':
        return success(claimMicrophone(s, command, now()));
      case 'state':
        return success(leaseRecord(s, command, now()));
      case 'release':
        return success(releaseMicrophone(s, command, now()));
      default:
        throw badRequest('不支持的麦克风操作');
    }
  });

  admin.post<SessionParams>('/game-sessions/:id/voice/playback', async (req) => {
    const s = session(req.params.id);
    const command = readVoiceCommand(req.body);
    const request = readPlaybackRequest(command);
    requireLease(s, command.owner, command.leaseToken, now());
    return success(applyPlayback(s, request, state.clock, command.owner));
  });

  admin.get<SessionParams>('/game-sessions/:id/voice/queue', async (req) =>
    success(queueListing(session(req.params.id))),
  );
}

/** Cue audio going out, speech coming in: transcription and the filing of spoken input. */
function speechRoutes(admin: FastifyInstance, state: ServiceState) {
  const session = (id: unknown) => sessionOf(state, id);
  const now = () => state.clock.now();

  admin.post<SessionParams>('/game-sessions/:id/voice/audio', async (req, reply) => {
    const s = session(req.params.id);
    const lease = leaseHeaders(req);
    // The capture generation only guards speech uploads; a floor change does not cut a cue.
    requireLease(s, lease.owner, lease.token, now());
    const body = (req.body ?? {}) as Record<string, unknown>;
    const item = playingItem(s, body.audioId, body.audioLeaseToken, state.clock);
    const message = s.messages.find((m) => m.messageId === item.messageId);
    const recorded = message?.audioAsset
      ? await state.catalog.media.read(message.audioAsset.assetId)
      : null;
    const audio = recorded ?? (await state.synthesizer.speak(item.text));
    stillPlayable(s);
    reply.type('audio/wav').header('content-length', audio.length);
    return reply.send(audio);
  });

  admin.post<SessionParams>('/game-sessions/:id/voice/transcribe', async (req) => {
    const s = session(req.params.id);
    const lease = leaseHeaders(req);
    if (!Buffer.isBuffer(req.body)) throw badRequest('请以 application/octet-stream 上传音频');
    return success(transcribe(s, lease, req.body, state.clock));
  });

  admin.post<SessionParams>('/game-sessions/:id/voice/input', async (req) => {
    const s = session(req.params.id);
    return success(fileVoiceInput(s, readVoiceCommand(req.body), state.clock));
  });
}

export function voiceRoutes(admin: FastifyInstance, state: ServiceState) {
  leaseRoutes(admin, state);
  speechRoutes(admin, state);
}
