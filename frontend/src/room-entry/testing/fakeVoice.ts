// Test doubles for the voice link: a scripted service, a host, audio elements and a microphone.
import { vi } from 'vitest';
import type { AudioLike, CapturePath, MediaHost, MicrophoneLike, VoiceApi, VoiceEnvironment } from '../voice/VoiceLink';
import { VoiceLink, type LinkSession, type VoiceLinkEvents, type VoiceLinkOptions } from '../voice/VoiceLink';
import { VoicePanelController, type VoicePanelPage, type VoicePanelSetup } from '../voice/VoicePanelController';
import type { Cue, LeaseRecord, Message, QueueItem, RuntimeSnapshot, SessionNotice, SessionStatus } from '../types';
import { ASSET } from './snapshots';

export class HttpRefusal extends Error {
  constructor(
    readonly status: number,
    message = '冲突',
  ) {
    super(message);
  }
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export interface Call {
  kind: 'microphone' | 'playback' | 'queue' | 'audio' | 'transcribe' | 'runtime' | 'input';
  operation?: string;
  body?: Record<string, unknown>;
  signal?: AbortSignal;
}

export class FakeAudio implements AudioLike {
  currentTime = 0;
  playing = false;
  onended: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly url: string) {}
  play() {
    this.playing = true;
    return Promise.resolve();
  }
  pause() {
    this.playing = false;
  }
  release() {
    this.playing = false;
    this.released = true;
  }
  released = false;
}

export class FakeTrack {
  enabled = true;
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

/** A link's reports a test listens to, and what it is made with beyond the world. */
export type LinkExtras = Partial<VoiceLinkEvents> & Pick<VoiceLinkOptions, 'memory' | 'resumed'>;

/** A panel's page a test listens to, and its storage. */
export type PanelExtras = Partial<VoicePanelPage> & Pick<VoicePanelSetup, 'storage'>;

type Handler<T> = (body: Record<string, unknown>, signal?: AbortSignal) => T | Promise<T>;

/** A scripted stand-in for everything the voice link talks to. */
export class VoiceWorld {
  status: SessionStatus = 'preparing';
  messages: Message[] = [];
  calls: Call[] = [];
  /** The texts of the link's notices, in order. */
  notices: string[] = [];
  /** The same notices with their kinds. */
  typedNotices: SessionNotice[] = [];
  queues: QueueItem[][] = [];
  closed = 0;
  lease: LeaseRecord = { dmToken: 'tok-1', dmOwner: '', captureGeneration: 1, playing: false };
  queue: QueueItem[] = [];
  /** Cues handed out by successive playback claims; null means nothing due. */
  cues: (Cue | null)[] = [];
  transcripts: string[] = [];
  microphone: Handler<LeaseRecord> = () => ({ ...this.lease, dmOwner: this.owner });
  playbackHandler: Handler<unknown> = (body) => (body.operation === 'claim' ? (this.cues.shift() ?? null) : null);
  runtimeStatus: () => SessionStatus = () => this.status;
  assets: Record<string, string> = { [ASSET]: `/desktop-media/${ASSET}` };
  prepare = deferred<Record<string, string>>();
  progressListener: ((completed: number, total: number) => void) | null = null;
  released = 0;
  audios: FakeAudio[] = [];
  revoked: string[] = [];
  tracks = [new FakeTrack()];
  frameSink: ((frame: Float32Array) => void) | null = null;
  captureClosed = 0;
  localReads: string[] = [];
  owner = '';
  private uuidCount = 0;

  readonly api: VoiceApi = {
    postVoiceMicrophone: async (_id, body, signal) => {
      this.calls.push({ kind: 'microphone', operation: body.operation, body: { ...body }, signal });
      return this.microphone({ ...body }, signal);
    },
    postVoicePlayback: async (_id, body, signal) => {
      const record = { ...body } as Record<string, unknown>;
      this.calls.push({ kind: 'playback', operation: String(record.operation), body: record, signal });
      return this.playbackHandler(record, signal);
    },
    getVoiceQueue: async (_id, signal) => {
      this.calls.push({ kind: 'queue', signal });
      return this.queue.map((item) => ({ ...item }));
    },
    uploadVoiceData: async (_id, kind, body, lease, signal) => {
      this.calls.push({ kind, body: { ...lease }, signal });
      if (kind === 'audio') return new Response(new Blob(['service-audio']));
      const text = this.transcripts.shift() ?? '';
      this.lastUploadBytes = (body as Uint8Array).length;
      return new Response(JSON.stringify({ code: 'SUCCESS', data: { text } }));
    },
    getGameSessionRuntime: async () => {
      this.calls.push({ kind: 'runtime' });
      return {
        session: { gameSessionId: 9, status: this.runtimeStatus(), revision: 1 },
      } as RuntimeSnapshot;
    },
    postVoiceInput: async (_id, lease, idempotencyKey, text, signal) => {
      this.calls.push({ kind: 'input', body: { ...lease, idempotencyKey, text }, signal });
      return null;
    },
  };

  lastUploadBytes = 0;

  readonly host: MediaHost = {
    prepareSessionResources: (_id, _hash, onProgress) => {
      this.progressListener = onProgress;
      return this.prepare.promise;
    },
    releaseSessionResources: async () => {
      this.released++;
    },
  };

  readonly env: VoiceEnvironment = {
    now: () => Date.now(),
    setTimeout: (callback, ms) => setTimeout(callback, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    uuid: () => `uuid-${++this.uuidCount}`,
    fetchLocal: async (url) => {
      this.localReads.push(url);
      return url.endsWith('missing') ? new Response('', { status: 404 }) : new Response(new Blob(['local']));
    },
    createObjectURL: () => `blob:${this.audios.length + 1}`,
    revokeObjectURL: (url) => {
      this.revoked.push(url);
    },
    createAudio: (url) => {
      const audio = new FakeAudio(url);
      this.audios.push(audio);
      return audio;
    },
    openMicrophone: async (): Promise<MicrophoneLike> => ({ getTracks: () => this.tracks }),
    openCapture: async (_stream, onFrame): Promise<CapturePath> => {
      this.frameSink = onFrame;
      return { sampleRate: 16_000, close: () => this.captureClosed++ };
    },
  };

  readonly session: LinkSession = { status: () => this.status, messages: () => this.messages };

  link(collectAudio = false, { memory, resumed, ...events }: LinkExtras = {}): VoiceLink {
    const heard: VoiceLinkEvents = {
      notice: (notice) => {
        this.notices.push(notice.text);
        this.typedNotices.push(notice);
      },
      queue: (items) => this.queues.push(items),
      closed: () => this.closed++,
      ...{ progress: () => {}, capturing: () => {}, level: () => {}, captureStalled: () => {} },
      ...{ inputsWaiting: () => {}, inputFiled: () => {}, unsent: () => {} },
    };
    const link = new VoiceLink({
      ...{ id: 9, packageHash: 'hash-1', collectAudio, session: this.session, memory, resumed },
      events: { ...heard, ...events },
      services: { api: this.api, host: this.host, env: this.env },
    });
    this.owner = link.owner;
    return link;
  }

  /** A voice panel's controller on this world, as the panel makes it; its changes go nowhere unless heard. */
  panel(collectAudio: boolean, { storage, ...page }: PanelExtras = {}): VoicePanelController {
    return new VoicePanelController({
      id: 9,
      packageHash: 'hash-1',
      storage,
      services: { api: this.api, host: this.host, env: this.env },
      page: {
        ...this.session,
        collectAudio: () => collectAudio,
        ...{ changed: () => {}, noticed: () => {}, collectAudioChosen: () => {} },
        ...page,
      },
    });
  }

  /** The transcription uploads so far. */
  uploads(): Call[] {
    return this.calls.filter((c) => c.kind === 'transcribe');
  }

  operations(kind: Call['kind']): (string | undefined)[] {
    return this.calls.filter((c) => c.kind === kind).map((c) => c.operation);
  }

  get audio(): FakeAudio | undefined {
    return this.audios[this.audios.length - 1];
  }
}

/** Samples in one block of the fake microphone: 8 ms at 16 kHz. */
export const FRAME = 128;

/**
 * Turns fake timers on (the caller turns them off after its test) and answers a world whose
 * session runs and whose media are prepared at once.
 */
export function runningWorld(): VoiceWorld {
  vi.useFakeTimers();
  const world = new VoiceWorld();
  world.status = 'running';
  world.prepare.resolve(world.assets);
  return world;
}

/** Delivers `seconds` of microphone blocks at a constant level, in step with the fake clock. */
export async function hear(world: VoiceWorld, seconds: number, level: number): Promise<number> {
  const frames = Math.round((seconds * 16_000) / FRAME);
  for (let i = 0; i < frames; i++) {
    world.frameSink?.(new Float32Array(FRAME).fill(level));
    await vi.advanceTimersByTimeAsync(8);
  }
  return frames;
}

export function cue(audioId: string, messageId: string, positionMs = 0): Cue {
  return { audioId, leaseToken: `lease-${audioId}`, messageId, positionMs };
}

/** Lets every settled promise run its continuations. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 200; i++) await Promise.resolve();
}

/** Advances fake time in small steps so that chained timers and promises interleave. */
export async function advance(ms: number, step = 100): Promise<void> {
  for (let t = 0; t < ms; t += step) {
    await vi.advanceTimersByTimeAsync(Math.min(step, ms - t));
  }
}

/** Speech that becomes one utterance with `text` as its transcript. */
export async function say(world: VoiceWorld, text: string): Promise<void> {
  world.transcripts.push(text);
  await hear(world, 0.3, 0.05);
  await hear(world, 1.1, 0);
  await settle();
}
