// The simulated table of a session: tablets that enter, prepare the package and pick seats, and
// players who ask questions. The control API and the autopilot drive it.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import { badRequest, conflict, notFound } from '../http/envelope.js';
import { addMessage, aiModel, isEnded, nextId, setCountdowns, touch } from './session.js';
import { interruptPlaying } from './playback.js';
import { answerQuestion, endGame, hostLine, startActivity } from './ai-host.js';
import { setFloor } from './microphone.js';
import type { GameSession, Participant } from './types.js';

type Body = Record<string, unknown>;

function idList(value: unknown, name: string): number[] | null {
  if (value === undefined || value === null) return null;
  if (!Array.isArray(value) || !value.every((v) => Number.isInteger(v))) {
    throw badRequest(`${name} 必须是整数列表`);
  }
  return value as number[];
}

/** The participants a request names by `tabletIds` or `participantIds`; all when it names none. */
function chosen(session: GameSession, body: Body): Participant[] {
  const tablets = idList(body.tabletIds, 'tabletIds');
  const participants = idList(body.participantIds, 'participantIds');
  if (!tablets && !participants) return session.participants;
  const picked = session.participants.filter(
    (p) => tablets?.includes(p.tabletId) || participants?.includes(p.participantId),
  );
  const wanted = (tablets?.length ?? 0) + (participants?.length ?? 0);
  if (picked.length < wanted) throw notFound('本场没有这台平板或这位玩家');
  return picked;
}

function participantOf(session: GameSession, body: Body): Participant {
  if (Number.isInteger(body.participantId)) {
    const p = session.participants.find((x) => x.participantId === body.participantId);
    if (p) return p;
  } else if (Number.isInteger(body.tabletId)) {
    const p = session.participants.find((x) => x.tabletId === body.tabletId);
    if (p) return p;
  } else {
    const p = session.participants.find((x) => x.enteredAt);
    if (p) return p;
    throw conflict('还没有玩家入场');
  }
  throw notFound('本场没有这位玩家');
}

function requireOpen(session: GameSession) {
  if (isEnded(session)) throw conflict('本局已结束');
}

export function enterTablets(session: GameSession, body: Body, clock: Clock) {
  requireOpen(session);
  const names = Array.isArray(body.nicknames) ? body.nicknames : [];
  chosen(session, body).forEach((p, i) => {
    if (p.enteredAt) return;
    p.enteredAt = isoTime(clock.now());
    const given = names[i];
    p.nickname =
      typeof given === 'string' && given.trim()
        ? given.trim()
        : `玩家${session.participants.indexOf(p) + 1}`;
  });
  touch(session);
}

/** The tablets report the package they hold: the locked one unless the request says otherwise. */
export function prepareTablets(session: GameSession, body: Body) {
  requireOpen(session);
  if (body.resourcesHash !== undefined && typeof body.resourcesHash !== 'string') {
    throw badRequest('resourcesHash 必须是文本');
  }
  const hash = (body.resourcesHash as string | undefined) ?? session.locked.contentHash;
  for (const p of chosen(session, body)) p.resourcesHash = hash;
  touch(session);
}

/** Seats the named players, or every entered player without a seat on the next free seat. */
export function seatPlayers(session: GameSession, body: Body) {
  requireOpen(session);
  const seats = session.locked.content.seats;
  const taken = (seatId: string) => session.participants.some((p) => p.seatId === seatId);
  if (Array.isArray(body.assignments)) {
    for (const raw of body.assignments as Body[]) {
      const p = participantOf(session, raw ?? {});
      if (!p.enteredAt) throw conflict('玩家还没有入场，不能选角');
      const seatId = raw.seatId;
      if (seatId === null || seatId === '') {
        p.seatId = '';
        continue;
      }
      if (typeof seatId !== 'string' || !seats.some((s) => s.seatId === seatId)) {
        throw notFound('剧本没有这个座位');
      }
      if (taken(seatId) && p.seatId !== seatId) throw conflict('这个座位已经有人了');
      p.seatId = seatId;
    }
  } else {
    for (const p of chosen(session, body)) {
      if (!p.enteredAt || p.seatId) continue;
      const free = seats.find((s) => !taken(s.seatId));
      if (!free) break;
      p.seatId = free.seatId;
    }
  }
  touch(session);
}

export function askQuestion(session: GameSession, body: Body, clock: Clock) {
  requireOpen(session);
  if (typeof body.text !== 'string' || !body.text.trim()) throw badRequest('问题不能为空');
  const type = body.type === undefined ? 'public' : body.type;
  if (type !== 'public' && type !== 'private_chat')
    throw badRequest('问题类型只能是 public 或 private_chat');
  const participant = participantOf(session, body);
  if (!participant.enteredAt) throw conflict('玩家还没有入场');
  const event = {
    eventId: nextId(session, 'event'),
    participantId: participant.participantId,
    receivedAt: isoTime(clock.now()),
    type,
    text: body.text.trim(),
  };
  session.questions.push({ event });
  touch(session);
  if (body.answer !== false) answerQuestion(session, clock, event.eventId);
  return event;
}

/** The AI host says a line: a line of the package (with its recording, if any) or free text. */
export function sayLine(session: GameSession, body: Body, clock: Clock) {
  requireOpen(session);
  const cue =
    typeof body.cue === 'string' ? body.cue : typeof body.lineId === 'string' ? body.lineId : null;
  const privateTo = idList(body.privateTo, 'privateTo') ?? undefined;
  if (cue) {
    const line = hostLine(session, cue);
    if (!line) throw notFound('资源包没有这句台词');
    const text = typeof body.text === 'string' && body.text.trim() ? body.text.trim() : line.text;
    return addMessage(session, clock, text, { audioAsset: line.audioAsset, privateTo });
  }
  if (typeof body.text !== 'string' || !body.text.trim()) throw badRequest('台词不能为空');
  let audioAsset = null;
  if (body.recording === true) {
    audioAsset = session.locked.content.hostLines.find((l) => l.audioAsset)?.audioAsset ?? null;
    if (!audioAsset) throw conflict('资源包没有固定录音');
  }
  return addMessage(session, clock, body.text.trim(), { audioAsset, privateTo });
}

export function openTimedActivity(session: GameSession, body: Body, clock: Clock) {
  requireOpen(session);
  if (body.documentId !== undefined) {
    if (!session.locked.content.documents.some((d) => d.documentId === body.documentId)) {
      throw notFound('资源包没有这份资料');
    }
  }
  const duration = body.durationMs;
  if (
    duration !== undefined &&
    duration !== null &&
    (!Number.isInteger(duration) || (duration as number) < 0)
  ) {
    throw badRequest('durationMs 无效');
  }
  const activity = startActivity(
    session,
    clock,
    body.documentId as string | undefined,
    duration as number | null | undefined,
  );
  if (!activity) throw conflict('资源包没有可用的资料');
  return activity;
}

export function giveFloor(session: GameSession, body: Body) {
  requireOpen(session);
  if (body.participantId === null) {
    setFloor(session, null);
  } else {
    const p = participantOf(session, body);
    if (!p.enteredAt) throw conflict('玩家还没有入场');
    setFloor(session, p.participantId);
  }
  touch(session);
}

export function finishGame(session: GameSession, clock: Clock) {
  if (session.status !== 'running') throw conflict('只有进行中的游戏可以结束');
  endGame(session, clock);
}

export function queueTranscripts(session: GameSession, body: Body) {
  const texts = body.texts ?? (body.text !== undefined ? [body.text] : undefined);
  if (!Array.isArray(texts) || !texts.every((t) => typeof t === 'string')) {
    throw badRequest('texts 必须是文本列表');
  }
  session.queuedTranscripts.push(...(texts as string[]));
  return { queued: session.queuedTranscripts.length };
}

/**
 * The AI host fails to plan its next step: a failed decision is recorded and the session pauses,
 * so that the human host can retry it.
 */
export function failAiHost(session: GameSession, body: Body, clock: Clock) {
  if (session.status !== 'running') throw conflict('只有进行中的游戏会出现主持异常');
  const error =
    typeof body.error === 'string' && body.error.trim() ? body.error.trim() : '模型调用超时';
  const now = clock.now();
  session.decisions.push({
    decisionId: nextId(session, 'decision'),
    status: 'failed',
    model: aiModel,
    plan: null,
    error,
    createdAt: isoTime(now),
    prompt: { promptVersion: session.locked.promptVersion, input: 'next-step' },
  });
  session.status = 'paused';
  session.pausedAt = isoTime(now);
  setCountdowns(session, false, now);
  interruptPlaying(session, clock);
  touch(session);
  session.controlRevision = session.revision;
}
