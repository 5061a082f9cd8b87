// Everything the room console talks to (the service, the host, the machine's audio and clock),
// gathered so that tests can hand in fakes. The page's real ones are in remoteServices.ts.
import { createContext, useContext } from 'react';
import type { SessionLogEntry } from '../lib/hostBridge';
import type { RoomSpeakers } from './roomSpeakers';
import type { SessionMemory } from './sessionMemory';
import type {
  Decision,
  LeaseRecord,
  PackageVersion,
  QueueItem,
  Room,
  RuntimeSnapshot,
  SessionRef,
  VoiceCommand,
} from './types';

/** One poller's pair of feeds. */
export interface SessionFeeds {
  /**
   * The session's runtime. A long session's first answer may come as its head (older messages
   * as placeholders); `onRest` then gets the whole answer once it is in, before the feed's next
   * answer.
   */
  fetchRuntime(sessionId: number, onRest?: (snapshot: RuntimeSnapshot) => void): Promise<RuntimeSnapshot>;
  fetchDecisions(sessionId: number): Promise<Decision[]>;
  /** The page has drawn what it was given: the rest of a head may come now. */
  drawn(): void;
  /** Ends the feeds' work; answers still out are dropped. */
  close(): void;
}

export interface FeedFetchers {
  fetchRuntime(sessionId: number): Promise<RuntimeSnapshot>;
  fetchDecisions(sessionId: number): Promise<Decision[]>;
}

/** Feeds fetched on the page itself: every answer whole. */
export function directFeeds(fetchers: FeedFetchers): SessionFeeds {
  return { ...fetchers, drawn: () => {}, close: () => {} };
}

/** The service's voice calls. */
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

/** The host's media cache of a session. */
export interface MediaHost {
  prepareSessionResources(
    sessionId: number,
    contentHash: string,
    onProgress: (completed: number, total: number) => void,
  ): Promise<Record<string, string>>;
  releaseSessionResources(): Promise<void>;
}

/** The part of an audio element that the voice link uses. */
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

/** A running capture graph that hands every block of microphone samples to the voice link. */
export interface CapturePath {
  sampleRate: number;
  close(): void;
}

/** The machine: its clock, timers, local fetches, audio elements and microphone. */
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

export type AppendSessionLog = (sessionId: number, entries: readonly SessionLogEntry[]) => void;

export interface RoomServices {
  getRoom(id: number): Promise<Room>;
  getLatestRoomGameSession(id: number): Promise<SessionRef | null>;
  listScriptPackageVersions(scriptId: number): Promise<PackageVersion[]>;
  prepareRoomGameSession(id: number, body: { idempotencyKey: string }): Promise<SessionRef>;
  getGameSessionRuntime(sessionId: number): Promise<RuntimeSnapshot>;
  listGameSessionDecisions(sessionId: number): Promise<Decision[]>;
  /** The two polling feeds of one poller: fetched and parsed off the page's thread where possible. */
  openFeeds(): SessionFeeds;
  controlGameSession(sessionId: number, operation: string, expectedRevision: number): Promise<RuntimeSnapshot>;
  voice: VoiceApi;
  host: MediaHost & {
    preparedMediaUrl(assetId: string): string;
    /** The session's event log into the host log (absent in tests that do not check it). */
    appendSessionLog?: AppendSessionLog;
  };
  env: VoiceEnvironment;
  /** Master volume and mute of every line played; `env.createAudio` hands its elements to it. */
  speakers: RoomSpeakers;
  /** What the console keeps of each session across visits and reloads (event log, silence clock). */
  memory: SessionMemory;
  /** Milliseconds since the epoch, for times that outlive the page. */
  wallClock(): number;
  uuid(): string;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export const RoomServicesContext = createContext<RoomServices | null>(null);

export function useRoomServices(): RoomServices {
  const services = useContext(RoomServicesContext);
  if (!services) throw new Error('the room console is drawn without its services');
  return services;
}
