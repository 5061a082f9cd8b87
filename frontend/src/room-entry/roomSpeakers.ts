// The room's speakers: one master volume and mute applied to every line the console plays, kept
// in the browser's storage across reloads, and the element that is playing now.

export const VOLUME_KEY = 'lumaro_console_volume';
export const DEFAULT_LEVEL = 1;

export interface VolumeSetting {
  /** 0 (silent) to 1 (full), as an audio element's volume. */
  level: number;
  muted: boolean;
}

/** The part of an audio element that the speakers drive and read. */
/** What one press on the speakers' controls changed. */
export type SpeakerChange = Partial<VolumeSetting>;

export interface SpeakerElement {
  volume: number;
  muted: boolean;
  currentTime: number;
  duration: number;
  paused: boolean;
  ended: boolean;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** A level between 0 and 1 in hundredths (the slider's step); anything unreadable is the default. */
export function clampLevel(value: unknown): number {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof number !== 'number' || !Number.isFinite(number)) return DEFAULT_LEVEL;
  const clamped = Math.min(1, Math.max(0, number));
  return Math.round(clamped * 100) / 100;
}

/** The stored setting, or full volume unmuted when none (or an unreadable one) is stored. */
export function loadVolume(storage: StorageLike | null): VolumeSetting {
  const text = readStored(storage);
  if (!text) return { level: DEFAULT_LEVEL, muted: false };
  try {
    const stored = JSON.parse(text) as { level?: unknown; muted?: unknown } | null;
    return { level: clampLevel(stored?.level), muted: stored?.muted === true };
  } catch {
    return { level: DEFAULT_LEVEL, muted: false };
  }
}

function readStored(storage: StorageLike | null): string | null {
  try {
    return storage?.getItem(VOLUME_KEY) ?? null;
  } catch {
    return null;
  }
}

export function saveVolume(storage: StorageLike | null, setting: VolumeSetting): void {
  try {
    storage?.setItem(VOLUME_KEY, JSON.stringify(setting));
  } catch {
    // A full or refused storage keeps the setting for this page only.
  }
}

export interface PlayingTime {
  elapsedSeconds: number;
  /** Null while the element does not know its length yet. */
  totalSeconds: number | null;
}

// The voice link pauses an element when it lets go of it and never plays it again.
const releaseEvents = ['pause', 'ended', 'error', 'emptied'] as const;

export class RoomSpeakers {
  private setting: VolumeSetting;
  private readonly elements = new Set<SpeakerElement>();
  private readonly listeners = new Set<() => void>();

  constructor(private readonly storage: StorageLike | null) {
    this.setting = loadVolume(storage);
  }

  get volume(): VolumeSetting {
    return this.setting;
  }

  /** For `useSyncExternalStore`: the same object until the setting changes. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getVolume = (): VolumeSetting => this.setting;

  setLevel(level: number): void {
    this.change({ ...this.setting, level: clampLevel(level) });
  }

  setMuted(muted: boolean): void {
    this.change({ ...this.setting, muted });
  }

  private change(next: VolumeSetting): void {
    if (next.level === this.setting.level && next.muted === this.setting.muted) return;
    this.setting = next;
    saveVolume(this.storage, next);
    for (const element of this.elements) this.apply(element);
    for (const listener of this.listeners) listener();
  }

  private apply(element: SpeakerElement): void {
    element.volume = this.setting.level;
    element.muted = this.setting.muted;
  }

  /** Takes an element that is about to play: it follows the setting until it stops playing. */
  attach(element: SpeakerElement): void {
    this.apply(element);
    this.elements.add(element);
    const release = () => {
      this.elements.delete(element);
      for (const type of releaseEvents) element.removeEventListener(type, release);
    };
    for (const type of releaseEvents) element.addEventListener(type, release);
  }

  /** Position and length of the element that plays now, or null when none plays. */
  playingTime(): PlayingTime | null {
    for (const element of this.elements) {
      if (element.paused || element.ended) continue;
      const total = element.duration;
      return {
        elapsedSeconds: Math.max(0, element.currentTime),
        totalSeconds: Number.isFinite(total) && total > 0 ? total : null,
      };
    }
    return null;
  }
}

let shared: RoomSpeakers | null = null;

/** The speakers of this window, stored in the page's local storage. */
export function roomSpeakers(): RoomSpeakers {
  if (!shared) shared = new RoomSpeakers(typeof localStorage === 'undefined' ? null : localStorage);
  return shared;
}
