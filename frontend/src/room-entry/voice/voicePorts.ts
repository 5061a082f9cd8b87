// What the voice link needs from outside (the service, the host's media cache, the machine's
// audio and clock) and what its parts share among themselves.
import type { LeaseRecord, QueueItem, RuntimeSnapshot, VoiceCommand } from '../types';
import type { VoiceLease } from './voiceLease';
import type { VoiceSessionMemory } from './voiceSessionMemory';

export interface VoiceApi {
  postVoiceMicrophone(sessionId: number, body: VoiceCommand, signal?: AbortSignal): Promise<LeaseRecord>;
  postVoicePlayback(sessionId: number, body: object, signal?: AbortSignal): Promise<unknown>;
  getVoiceQueue(sessionId: number, signal?: AbortSignal): Promise<QueueItem[]>;
  uploadVoiceData(
    sessionId: number,
    kind: 'audio' | 'transcribe',
    body: BodyInit,
    lease: VoiceCommand,
    signal?: AbortSignal,
  ): Promise<Response>;
  getGameSessionRuntime(sessionId: number): Promise<RuntimeSnapshot>;
  postVoiceInput(
    sessionId: number,
    lease: VoiceCommand,
    idempotencyKey: string,
    text: string,
    signal?: AbortSignal,
  ): Promise<unknown>;
}

export interface MediaHost {
  prepareSessionResources(
    sessionId: number,
    contentHash: string,
    onProgress: (completed: number, total: number) => void,
  ): Promise<Record<string, string>>;
  releaseSessionResources(): Promise<void>;
}

/** The part of an audio element that the link uses. */
export interface AudioLike {
  currentTime: number;
  play(): Promise<void>;
  pause(): void;
  onended: (() => void) | null;
  onerror: (() => void) | null;
  /** Drops the element's source so that its decoder is freed at once. */
  release(): void;
}

export interface MicrophoneLike {
  getTracks(): { enabled: boolean; stop(): void }[];
}

/** A running capture graph that hands every block of microphone samples to the link. */
export interface CapturePath {
  sampleRate: number;
  close(): void;
}

export interface VoiceEnvironment {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  uuid(): string;
  fetchLocal(url: string, signal: AbortSignal): Promise<Response>;
  createObjectURL(data: Blob): string;
  revokeObjectURL(url: string): void;
  createAudio(url: string): AudioLike;
  openMicrophone(): Promise<MicrophoneLike>;
  openCapture(stream: MicrophoneLike, onFrame: (frame: Float32Array) => void): Promise<CapturePath>;
}

export interface UnsentInput {
  key: string;
  text: string;
}

/** What the link's parts share: the session, the service, the machine, the lease, the link's life. */
export interface LinkContext {
  readonly id: number;
  readonly api: VoiceApi;
  readonly env: VoiceEnvironment;
  readonly lease: VoiceLease;
  /** What this session's links keep in local storage for the next one. */
  readonly memory: VoiceSessionMemory;
  /** Aborted when the link stops. */
  readonly signal: AbortSignal;
  stopped(): boolean;
  notify(message: string): void;
}
