import { describe, expect, it } from 'vitest';
import { formatIdle, InactivityClock, inactivityLevel, sessionInactivityClock, tableActivityMark } from './inactivity';
import { recordKey, SessionMemory } from '../sessionMemory';
import { MapStorage } from '../testing/fakeRoomServices';
import type { RuntimeSnapshot } from '../types';

function fakeClock(start = 1_000_000) {
  let now = start;
  return { now: () => now, advance: (ms: number) => void (now += ms) };
}

const minute = 60_000;

describe('inactivity level', () => {
  it.each([
    [0, 'calm'],
    [3 * minute - 1, 'calm'],
    [3 * minute, 'warn'],
    [5 * minute - 1, 'warn'],
    [5 * minute, 'alert'],
    [90 * minute, 'alert'],
  ])('%s ms idle is %s', (idle, level) => {
    expect(inactivityLevel(idle)).toBe(level);
  });

  it.each([
    [0, '00:00'],
    [59_999, '00:59'],
    [185_000, '03:05'],
    [63 * minute, '63:00'],
  ])('%s ms reads %s', (idle, text) => {
    expect(formatIdle(idle)).toBe(text);
  });
});

describe('InactivityClock', () => {
  it('counts from the last activity and starts over at each one', () => {
    const clock = fakeClock();
    const idle = new InactivityClock(clock.now);
    clock.advance(4 * minute);
    expect(inactivityLevel(idle.idleMs())).toBe('warn');
    idle.activity();
    expect(idle.idleMs()).toBe(0);
    clock.advance(5 * minute);
    expect(inactivityLevel(idle.idleMs())).toBe('alert');
  });

  it('stands still while paused and goes on from there after the resume', () => {
    const clock = fakeClock();
    const idle = new InactivityClock(clock.now);
    clock.advance(2 * minute);
    idle.pause();
    clock.advance(30 * minute);
    expect(idle.idleMs()).toBe(2 * minute);
    idle.pause();
    idle.resume();
    clock.advance(minute);
    expect(idle.idleMs()).toBe(3 * minute);
    expect(inactivityLevel(idle.idleMs())).toBe('warn');
  });

  it('an activity while paused starts from zero once resumed', () => {
    const clock = fakeClock();
    const idle = new InactivityClock(clock.now, true);
    clock.advance(10 * minute);
    expect(idle.idleMs()).toBe(0);
    idle.resume();
    clock.advance(4 * minute);
    idle.pause();
    idle.activity();
    clock.advance(minute);
    expect(idle.idleMs()).toBe(0);
    idle.resume();
    clock.advance(minute);
    expect(idle.idleMs()).toBe(minute);
  });
});

describe('the silence clock of a session', () => {
  it('goes on across leaving the room and a reload; only a new mark is an activity', () => {
    const clock = fakeClock();
    const storage = new MapStorage();
    const memory = new SessionMemory(storage);
    const first = sessionInactivityClock(memory, 41, clock.now, false);
    first.seen('m1');
    clock.advance(2 * minute);
    // Entering the room again: the same clock, and the mark it already saw changes nothing.
    const again = sessionInactivityClock(memory, 41, clock.now, false);
    expect(again).toBe(first);
    again.seen('m1');
    clock.advance(2 * minute);
    expect(again.idleMs()).toBe(4 * minute);

    // A reload: a clock read back from the storage, still counting from the same moment.
    const reloaded = sessionInactivityClock(new SessionMemory(storage), 41, clock.now, false);
    expect(reloaded).not.toBe(first);
    reloaded.seen('m1');
    expect(reloaded.idleMs()).toBe(4 * minute);
    reloaded.pause();
    clock.advance(10 * minute);
    const pausedReload = sessionInactivityClock(new SessionMemory(storage), 41, clock.now, false);
    expect(pausedReload.paused).toBe(true);
    expect(pausedReload.idleMs()).toBe(4 * minute);
    pausedReload.resume();
    pausedReload.seen('m2');
    expect(pausedReload.idleMs()).toBe(0);

    // Another session starts from zero; the first mark it sees is its start, not an activity.
    const other = sessionInactivityClock(memory, 42, clock.now, false);
    clock.advance(minute);
    other.seen('x');
    expect(other.idleMs()).toBe(minute);
  });

  it('starts afresh from a damaged record', () => {
    const clock = fakeClock();
    const storage = new MapStorage();
    storage.setItem(recordKey(41, 'inactivity'), JSON.stringify({ banked: -5, since: 'soon', mark: 3 }));
    const idle = sessionInactivityClock(new SessionMemory(storage), 41, clock.now, false);
    clock.advance(minute);
    expect(idle.idleMs()).toBe(minute);
  });
});

describe('table activity mark', () => {
  const base = {
    session: { gameSessionId: 1, status: 'running', revision: 3 },
    package: { contentHash: 'h', content: {} },
    messages: [{ messageId: 'm1', text: 'a' }],
    questions: [],
  } as unknown as RuntimeSnapshot;

  it('changes with a new message, question or decision and not with other changes', () => {
    const mark = tableActivityMark(base, []);
    expect(tableActivityMark({ ...base, session: { ...base.session, revision: 9 } }, [])).toBe(mark);
    expect(tableActivityMark({ ...base, messages: [...base.messages!, { messageId: 'm2', text: 'b' }] }, [])).not.toBe(
      mark,
    );
    const question = { event: { eventId: 'e1', participantId: 'p', receivedAt: '', type: 'public', text: 'q' } };
    expect(tableActivityMark({ ...base, questions: [question] }, [])).not.toBe(mark);
    expect(tableActivityMark(base, [{ decisionId: 'd1', status: 'committed' }])).not.toBe(mark);
  });
});
