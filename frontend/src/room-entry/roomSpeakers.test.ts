import { describe, expect, it } from 'vitest';
import {
  clampLevel,
  loadVolume,
  RoomSpeakers,
  VOLUME_KEY,
  type SpeakerElement,
  type StorageLike,
} from './roomSpeakers';

function memoryStorage(initial: Record<string, string> = {}): StorageLike & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, getItem: (key) => data[key] ?? null, setItem: (key, value) => void (data[key] = value) };
}

function fakeElement(): SpeakerElement & { fire(type: string): void } {
  const listeners = new Map<string, Set<() => void>>();
  return {
    volume: 1,
    muted: false,
    currentTime: 0,
    duration: Number.NaN,
    paused: false,
    ended: false,
    addEventListener: (type, listener) => {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type)!.add(listener);
    },
    removeEventListener: (type, listener) => listeners.get(type)?.delete(listener),
    fire(type) {
      for (const listener of [...(listeners.get(type) ?? [])]) listener();
    },
  };
}

describe('volume level', () => {
  it.each([
    [0.5, 0.5],
    [-0.2, 0],
    [1.7, 1],
    [0.333, 0.33],
    ['0.25', 0.25],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    ['', 1],
    ['loud', 1],
    [null, 1],
  ])('%s is kept as %s', (input, level) => {
    expect(clampLevel(input)).toBe(level);
  });

  it.each([
    ['nothing stored', undefined, { level: 1, muted: false }],
    ['a stored setting', '{"level":0.4,"muted":true}', { level: 0.4, muted: true }],
    ['a level out of range', '{"level":3,"muted":false}', { level: 1, muted: false }],
    ['a muted flag that is not true', '{"level":0.2,"muted":"yes"}', { level: 0.2, muted: false }],
    ['text that is not JSON', 'half', { level: 1, muted: false }],
    ['JSON null', 'null', { level: 1, muted: false }],
  ])('loads %s', (_name, stored, expected) => {
    const storage = memoryStorage(stored === undefined ? {} : { [VOLUME_KEY]: stored });
    expect(loadVolume(storage)).toEqual(expected);
  });

  it('loads the default when the storage refuses to be read', () => {
    const storage: StorageLike = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => undefined,
    };
    expect(loadVolume(storage)).toEqual({ level: 1, muted: false });
  });
});

describe('RoomSpeakers', () => {
  it('stores every change under its key and a new page reads it back', () => {
    const storage = memoryStorage();
    const speakers = new RoomSpeakers(storage);
    speakers.setLevel(0.3);
    speakers.setMuted(true);
    expect(JSON.parse(storage.data[VOLUME_KEY])).toEqual({ level: 0.3, muted: true });
    expect(new RoomSpeakers(storage).volume).toEqual({ level: 0.3, muted: true });
  });

  it('applies the setting to the element that plays and to every later one', () => {
    const speakers = new RoomSpeakers(memoryStorage({ [VOLUME_KEY]: '{"level":0.6,"muted":false}' }));
    const first = fakeElement();
    speakers.attach(first);
    expect([first.volume, first.muted]).toEqual([0.6, false]);
    speakers.setLevel(0.2);
    speakers.setMuted(true);
    expect([first.volume, first.muted]).toEqual([0.2, true]);
    const second = fakeElement();
    speakers.attach(second);
    expect([second.volume, second.muted]).toEqual([0.2, true]);
  });

  it('lets go of an element once it stops playing', () => {
    const speakers = new RoomSpeakers(memoryStorage());
    const played = fakeElement();
    speakers.attach(played);
    played.fire('ended');
    speakers.setLevel(0.1);
    expect(played.volume).toBe(1);
  });

  it('tells listeners of real changes only and keeps the same setting object otherwise', () => {
    const speakers = new RoomSpeakers(memoryStorage());
    let calls = 0;
    const unsubscribe = speakers.subscribe(() => calls++);
    const before = speakers.getVolume();
    speakers.setLevel(1);
    expect(speakers.getVolume()).toBe(before);
    speakers.setLevel(0.5);
    unsubscribe();
    speakers.setLevel(0.4);
    expect(calls).toBe(1);
  });

  it('reports the elapsed and total time of the element that plays', () => {
    const speakers = new RoomSpeakers(memoryStorage());
    expect(speakers.playingTime()).toBeNull();
    const element = fakeElement();
    speakers.attach(element);
    element.currentTime = 2.5;
    expect(speakers.playingTime()).toEqual({ elapsedSeconds: 2.5, totalSeconds: null });
    element.duration = 7;
    expect(speakers.playingTime()).toEqual({ elapsedSeconds: 2.5, totalSeconds: 7 });
    element.paused = true;
    expect(speakers.playingTime()).toBeNull();
  });
});
