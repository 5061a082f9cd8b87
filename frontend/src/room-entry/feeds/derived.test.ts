import { describe, expect, it } from 'vitest';
import {
  formatRemaining,
  newestSeatCount,
  phaseText,
  readyTablets,
  seatCount,
  enteredPlayers,
  statusLabel,
} from './derived';
import { keepNewer } from './revision';
import { runtime, tablet } from '../testing/snapshots';
import type { Activity, RuntimeSnapshot, SessionStatus } from '../types';

/** The test session, its package naming the two documents whose titles the phase text shows. */
function snapshot({
  status = 'running',
  revision = 1,
  ...over
}: Partial<RuntimeSnapshot> & { status?: SessionStatus; revision?: number } = {}): RuntimeSnapshot {
  const base = runtime(status, revision, over);
  const documents = [
    { documentId: 'd1', title: '第一幕' },
    { documentId: 'd2', title: '搜证' },
  ];
  return { ...base, package: { ...base.package, content: { ...base.package.content, documents } } };
}

describe('seat count', () => {
  it('prefers the snapshot, then the fallback, else unknown', () => {
    expect(seatCount(snapshot(), 9)).toBe(2);
    expect(seatCount(null, 4)).toBe(4);
    expect(seatCount(null, null)).toBeNull();
  });

  it('takes the first of equal highest package versions and leaves an empty list unknown', () => {
    expect(
      newestSeatCount([
        { version: 1, content: { seats: [1] } },
        { version: 3, content: { seats: [1, 2] } },
        { version: 3, content: { seats: [1, 2, 3] } },
        { version: 2, content: { seats: [1, 2, 3, 4] } },
      ]),
    ).toBe(2);
    expect(newestSeatCount([])).toBeNull();
  });
});

describe('players and tablets', () => {
  it('counts a tablet holding the package towards ready tablets even before it entered', () => {
    const s = snapshot({ participants: [tablet('1', null, false), tablet('2', 's1', true, 'old')] });
    expect(readyTablets(s)).toBe(1);
    expect(enteredPlayers(s).map((p) => p.participantId)).toEqual(['2']);
    expect(readyTablets(null)).toBe(0);
  });
});

describe('phase text', () => {
  const open = (documentId: string, remainingMs: number | null = null): Activity => ({
    activityId: `a-${documentId}`,
    documentId,
    status: 'open',
    remainingMs,
  });

  it.each<[string, Partial<RuntimeSnapshot> & { status?: SessionStatus }, string]>([
    ['ended sessions', { status: 'stopped', activities: [open('d1')] }, '本局已结束'],
    ['completed sessions', { status: 'completed' }, '本局已完成'],
    ['open activity titles in order', { activities: [open('d2'), open('d1')] }, '搜证 / 第一幕'],
    ['unknown documents skipped', { activities: [open('zz'), open('d1')] }, '第一幕'],
    [
      'closed activities ignored',
      { activities: [{ activityId: 'x', documentId: 'd1', status: 'closed' }], participants: [] },
      '等待玩家入场',
    ],
    ['players missing', { participants: [tablet('1', 's1')] }, '等待玩家入场'],
    ['seats missing', { participants: [tablet('1', 's1'), tablet('2', '')] }, '人物介绍与选角'],
    ['everyone seated', { participants: [tablet('1', 's1'), tablet('2', 's2')] }, 'AI 主持进行中'],
  ])('%s', (_name, over, text) => {
    expect(phaseText(snapshot(over), null)).toBe(text);
  });

  it('uses the fallback seat count without a snapshot', () => {
    expect(phaseText(null, 3)).toBe('等待玩家入场');
    expect(phaseText(null, null)).toBe('AI 主持进行中');
  });
});

describe('remaining time', () => {
  it.each([
    [0, '00:00'],
    [-1500, '00:00'],
    [1, '00:01'],
    [59_999, '01:00'],
    [61_001, '01:02'],
    [3_600_000, '60:00'],
    [6_000_000, '100:00'],
  ])('%d ms shows %s', (ms, text) => {
    expect(formatRemaining(ms)).toBe(text);
  });
});

describe('status label', () => {
  it.each<[SessionStatus | undefined, string]>([
    ['preparing', '开场准备'],
    ['running', '游戏进行中'],
    ['paused', '游戏已暂停'],
    ['completed', '本局已完成'],
    ['stopped', '本局已结束'],
    [undefined, '开场准备'],
  ])('%s', (status, label) => {
    expect(statusLabel(status)).toBe(label);
  });
});

describe('revision rule', () => {
  it('drops a lower revision and lets an equal one replace', () => {
    const control = snapshot({ revision: 5, status: 'paused' });
    const stalePoll = snapshot({ revision: 4, status: 'running' });
    const samePoll = snapshot({ revision: 5, status: 'paused' });
    expect(keepNewer(control, stalePoll)).toBe(control);
    expect(keepNewer(control, samePoll)).toBe(samePoll);
    expect(keepNewer(null, stalePoll)).toBe(stalePoll);
    expect(keepNewer(stalePoll, control)).toBe(control);
  });
});
