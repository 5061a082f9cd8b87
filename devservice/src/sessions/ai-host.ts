// The simulated AI host: what it says and records when the table or the console gives it
// something to react to. It answers only while the session runs; what arrives during a pause
// waits until the game goes on.

import type { Clock } from '../clock.js';
import { isoTime } from '../clock.js';
import type { HostLine } from '../catalog/types.js';
import { addDecision, addMessage, isEnded, openActivity, setCountdowns, touch } from './session.js';
import type { GameSession, Participant } from './types.js';

export function hostLine(session: GameSession, cue: string): HostLine | undefined {
  return session.locked.content.hostLines.find((l) => l.cue === cue || l.lineId === cue);
}

function speakerName(session: GameSession, participant: Participant | undefined): string {
  if (!participant) return '玩家';
  const seat = session.locked.content.seats.find((s) => s.seatId === participant.seatId);
  return seat?.name ?? participant.nickname ?? '玩家';
}

function shortText(text: string, max = 16): string {
  const chars = [...text.trim()];
  return chars.length > max ? `${chars.slice(0, max).join('')}…` : chars.join('');
}

/** Says a line of the package by cue, or the given words when the package has none for it. */
export function sayCue(session: GameSession, clock: Clock, cue: string, fallback: string) {
  const line = hostLine(session, cue);
  return addMessage(session, clock, line?.text ?? fallback, {
    audioAsset: line?.audioAsset ?? null,
  });
}

export function onStart(session: GameSession, clock: Clock): void {
  addDecision(
    session,
    clock,
    'opening',
    '全部座位已就位，玩家平板已准备本场资源，开始开场。',
    'start',
  );
  sayCue(session, clock, 'opening', `欢迎来到${session.scriptName}。`);
  sayCue(session, clock, 'intro', '请各位玩家依次介绍自己的角色。');
  react(session, clock);
}

/** Answers whatever waited for the session to run. */
export function react(session: GameSession, clock: Clock): void {
  if (session.status !== 'running') return;
  const waiting = session.pending.splice(0);
  for (const item of waiting) {
    if (item.kind === 'question') answerQuestion(session, clock, item.eventId);
    else answerVoiceInput(session, clock, item.eventId);
  }
}

export function onRetry(session: GameSession, clock: Clock): void {
  addDecision(session, clock, 'retry', '主持人要求重试，从当前进度重新规划下一步。', 'retry', {
    resumeFrom: session.revision,
  });
  react(session, clock);
}

export function answerQuestion(session: GameSession, clock: Clock, eventId: string): void {
  const question = session.questions.find((q) => q.event.eventId === eventId);
  if (!question || isEnded(session)) return;
  if (session.status !== 'running') {
    session.pending.push({ kind: 'question', eventId });
    return;
  }
  const { event } = question;
  const participant = session.participants.find((p) => p.participantId === event.participantId);
  const who = speakerName(session, participant);
  const isPrivate = event.type === 'private_chat';
  const docs = session.locked.content.documents.filter((d) => d.visibility !== 'dm_only');
  const doc = docs.length ? docs[session.questions.indexOf(question) % docs.length] : undefined;
  const hint = doc ? `可以再看看「${doc.title}」。` : '请结合已知线索继续推理。';
  const text = isPrivate
    ? `${who}，你私下问的“${shortText(event.text)}”，我只告诉你：${hint}`
    : `${who}问“${shortText(event.text)}”。${hint}`;
  addDecision(
    session,
    clock,
    isPrivate ? 'private_reply' : 'public_reply',
    `${who}${isPrivate ? '私聊' : '公开'}提问，依据资料作答。`,
    event.text,
    { eventId },
  );
  addMessage(session, clock, text, {
    replyToEventId: eventId,
    privateTo: isPrivate && participant ? [participant.participantId] : undefined,
  });
}

export function answerVoiceInput(session: GameSession, clock: Clock, eventId: string): void {
  const input = session.voiceInputs.find((v) => v.eventId === eventId);
  if (!input || isEnded(session)) return;
  if (session.status !== 'running') {
    session.pending.push({ kind: 'voice-input', eventId });
    return;
  }
  addDecision(session, clock, 'voice_reply', '现场发言已转写，回应并推进当前环节。', input.text, {
    eventId,
  });
  addMessage(session, clock, `收到，“${shortText(input.text, 20)}”。大家继续。`, {
    replyToEventId: eventId,
  });
}

export function startActivity(
  session: GameSession,
  clock: Clock,
  documentId?: string,
  durationMs?: number | null,
) {
  const template =
    session.locked.content.activities.find((a) => a.documentId === documentId) ??
    session.locked.content.activities[0];
  const docId =
    documentId ?? template?.documentId ?? session.locked.content.documents[0]?.documentId;
  if (!docId) return null;
  const duration = durationMs !== undefined ? durationMs : (template?.durationMs ?? null);
  addDecision(session, clock, 'open_activity', '进入下一个环节并开始计时。', docId, {
    documentId: docId,
    durationMs: duration,
  });
  const activity = openActivity(session, clock, docId, duration);
  sayCue(session, clock, 'activity-open', '下一个环节开始。');
  return activity;
}

/** Closes activities whose countdown reached zero; answers whether anything changed. */
export function closeExpiredActivities(session: GameSession, clock: Clock): boolean {
  if (session.status !== 'running') return false;
  const now = clock.now();
  let changed = false;
  for (const activity of session.activities) {
    if (activity.status !== 'open' || activity.remainingAtMark === null) continue;
    const left = activity.ticking
      ? activity.remainingAtMark - (now - activity.markAt)
      : activity.remainingAtMark;
    if (left > 0) continue;
    activity.status = 'ended';
    activity.remainingAtMark = 0;
    activity.endedAt = isoTime(now);
    touch(session);
    addDecision(session, clock, 'close_activity', '环节计时结束，收束讨论。', activity.documentId);
    sayCue(session, clock, 'activity-end', '时间到。');
    changed = true;
  }
  return changed;
}

/** The AI host ends the game: closing words, then `completed`. */
export function endGame(session: GameSession, clock: Clock): void {
  const now = clock.now();
  addDecision(session, clock, 'end_game', '剧情目标已完成，进入结尾并归档本局。', 'end');
  sayCue(session, clock, 'closing', '本局到此结束，谢谢大家。');
  for (const a of session.activities) {
    if (a.status === 'open') {
      a.status = 'ended';
      a.endedAt = isoTime(now);
    }
  }
  setCountdowns(session, false, now);
  session.pending = [];
  session.status = 'completed';
  session.endedAt = isoTime(now);
  touch(session);
  session.controlRevision = session.revision;
}
