// What the console keeps of each session's voice link in local storage, so that the next link of
// the same session (after a reload, a crash or a restart of the program) carries on where the
// last one was: the link's owner (it renews its own lease instead of waiting for it to lapse),
// the host's microphone choice, the line being played with its last reported position, and the
// recognised inputs that the service has not confirmed yet.
import type { Cue } from '../types';

export const VOICE_SESSIONS_KEY = 'lumaro_console_voice_sessions';
/** Records of ended or old sessions beyond this many are dropped, unless inputs still wait in them. */
export const KEPT_SESSIONS = 20;

export interface KeptStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface KeptInput {
  key: string;
  text: string;
}

interface SessionRecord {
  owner?: string;
  collectAudio?: boolean;
  cue?: Cue | null;
  inputs?: KeptInput[];
  touchedAt: number;
}

type Records = Record<string, SessionRecord>;

function readRecords(storage: KeptStorage): Records {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(VOICE_SESSIONS_KEY) ?? '{}');
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as Records) : {};
  } catch {
    return {};
  }
}

/** Drops the oldest records past `KEPT_SESSIONS`; a record with inputs waiting is never dropped. */
function pruned(records: Records): Records {
  const ids = Object.keys(records);
  if (ids.length <= KEPT_SESSIONS) return records;
  const droppable = ids
    .filter((id) => !(records[id].inputs?.length ?? 0))
    .sort((a, b) => (records[a].touchedAt ?? 0) - (records[b].touchedAt ?? 0));
  const kept = { ...records };
  for (const id of droppable.slice(0, ids.length - KEPT_SESSIONS)) delete kept[id];
  return kept;
}

export class VoiceSessionMemory {
  constructor(
    private readonly storage: KeptStorage,
    private readonly sessionId: number,
    private readonly now: () => number = Date.now,
  ) {}

  private read(): SessionRecord {
    return readRecords(this.storage)[String(this.sessionId)] ?? { touchedAt: 0 };
  }

  /** Changes this session's record; a storage that refuses the write leaves the link running. */
  private change(edit: (record: SessionRecord) => void): void {
    const records = readRecords(this.storage);
    const record = records[String(this.sessionId)] ?? { touchedAt: 0 };
    edit(record);
    record.touchedAt = this.now();
    records[String(this.sessionId)] = record;
    try {
      this.storage.setItem(VOICE_SESSIONS_KEY, JSON.stringify(pruned(records)));
    } catch {
      // Full or unavailable storage: the link goes on with what it holds in memory.
    }
  }

  /** The owner every link of this session shows the service; made once, then kept. */
  owner(fresh: () => string): string {
    const kept = this.read().owner;
    if (kept) return kept;
    const owner = fresh();
    this.change((record) => (record.owner = owner));
    return owner;
  }

  /** The host's last choice to collect audio for this session, if one was made. */
  collectAudio(): boolean | undefined {
    const kept = this.read().collectAudio;
    return typeof kept === 'boolean' ? kept : undefined;
  }

  setCollectAudio(on: boolean): void {
    this.change((record) => (record.collectAudio = on));
  }

  /** The line a link of this session held when it last saved it, with its position then. */
  cue(): Cue | null {
    const cue = this.read().cue;
    return cue && typeof cue.audioId === 'string' && typeof cue.leaseToken === 'string' ? cue : null;
  }

  saveCue(cue: Cue, positionMs: number): void {
    this.change((record) => (record.cue = { ...cue, positionMs }));
  }

  /** Forgets the saved line, if it is `audioId` (any line when not given). */
  clearCue(audioId?: string): void {
    const held = this.read().cue;
    if (!held || (audioId !== undefined && held.audioId !== audioId)) return;
    this.change((record) => (record.cue = null));
  }

  inputs(): KeptInput[] {
    const inputs = this.read().inputs;
    return Array.isArray(inputs) ? inputs.filter((i) => typeof i?.key === 'string' && typeof i.text === 'string') : [];
  }

  addInput(input: KeptInput): void {
    this.change((record) => {
      const inputs = (record.inputs ?? []).filter((kept) => kept.key !== input.key);
      record.inputs = [...inputs, { key: input.key, text: input.text }];
    });
  }

  removeInput(key: string): void {
    if (!this.inputs().some((input) => input.key === key)) return;
    this.change((record) => (record.inputs = (record.inputs ?? []).filter((input) => input.key !== key)));
  }

  /** The session is over: nothing of it is carried on but the host's microphone choice. */
  forget(): void {
    const records = readRecords(this.storage);
    const record = records[String(this.sessionId)];
    if (!record) return;
    const { collectAudio, touchedAt } = record;
    if (typeof collectAudio === 'boolean') records[String(this.sessionId)] = { collectAudio, touchedAt };
    else delete records[String(this.sessionId)];
    try {
      this.storage.setItem(VOICE_SESSIONS_KEY, JSON.stringify(records));
    } catch {
      // As above: nothing more to do.
    }
  }
}

/** The record of session `sessionId` in the page's local storage. */
export function keptVoiceSession(sessionId: number): VoiceSessionMemory {
  return new VoiceSessionMemory(window.localStorage, sessionId);
}

/** A memory that lives only as long as the object: for links made without local storage. */
export function memoryOnly(sessionId: number): VoiceSessionMemory {
  const values = new Map<string, string>();
  return new VoiceSessionMemory(
    { getItem: (key) => values.get(key) ?? null, setItem: (key, value) => void values.set(key, value) },
    sessionId,
  );
}
