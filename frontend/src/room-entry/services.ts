// Everything the room console talks to, gathered so that tests can hand in fakes.
import { createContext, useContext } from 'react';
import * as api from '../api';
import * as bridge from '../lib/hostBridge';
import { getStoredToken } from '../lib/credentials';
import { FeedConnection, type FeedFetchers, type SessionFeeds } from './feeds/feedClient';
import { openCapturePath } from './voice/capturePath';
import type { Decision, PackageVersion, Room, RuntimeSnapshot, SessionRef } from './types';
import { ElementAudio } from './voice/elementAudio';
import { roomSpeakers, type RoomSpeakers } from './voice/roomSpeakers';
import type { AppendSessionLog } from './eventLog/sessionLogForwarder';
import { sessionMemory, type SessionMemory } from './sessionMemory';
import type { MediaHost, VoiceApi, VoiceEnvironment } from './voice/VoiceLink';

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

export const browserVoiceEnvironment: VoiceEnvironment = {
  now: () => performance.now(),
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number | undefined),
  uuid: () => crypto.randomUUID(),
  fetchLocal: (url, signal) => fetch(url, { signal }),
  createObjectURL: (data) => URL.createObjectURL(data),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  createAudio: (url) => {
    const audio = new ElementAudio(url);
    roomSpeakers().attach(audio.element);
    return audio;
  },
  openMicrophone: () =>
    navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
    }),
  openCapture: openCapturePath,
};

const pageFeeds: FeedFetchers = {
  fetchRuntime: (sessionId) => api.getGameSessionRuntime(sessionId),
  fetchDecisions: (sessionId) => api.listGameSessionDecisions(sessionId),
};

let feedConnection: FeedConnection | null = null;

function startFeedWorker(): Worker | null {
  if (typeof Worker !== 'function') return null;
  try {
    return new Worker(new URL('./feeds/feedWorker.ts', import.meta.url), { type: 'module', name: 'session-feeds' });
  } catch {
    return null;
  }
}

/**
 * The feeds through one worker for the whole page; on the page's thread where there are no
 * workers or the worker cannot start.
 */
function openSessionFeeds(): SessionFeeds {
  if (!feedConnection) {
    const worker = startFeedWorker();
    if (!worker) return { ...pageFeeds, close: () => {} };
    feedConnection = new FeedConnection(worker, pageFeeds, getStoredToken);
  }
  return feedConnection.open();
}

export const remoteRoomServices: RoomServices = {
  getRoom: (id) => api.getRoom(id),
  getLatestRoomGameSession: (id) => api.getLatestRoomGameSession(id),
  listScriptPackageVersions: (scriptId) => api.listScriptPackageVersions(scriptId),
  prepareRoomGameSession: (id, body) => api.prepareRoomGameSession(id, body),
  getGameSessionRuntime: pageFeeds.fetchRuntime,
  listGameSessionDecisions: pageFeeds.fetchDecisions,
  openFeeds: openSessionFeeds,
  controlGameSession: (sessionId, operation, revision) => api.controlGameSession(sessionId, operation, revision),
  voice: {
    postVoiceMicrophone: (id, body, signal) => api.postVoiceMicrophone(id, body, signal),
    postVoicePlayback: (id, body, signal) => api.postVoicePlayback(id, body, signal),
    getVoiceQueue: (id, signal) => api.getVoiceQueue(id, signal),
    uploadVoiceData: (id, kind, body, lease, signal) => api.uploadVoiceData(id, kind, body, lease, signal),
    getGameSessionRuntime: (id) => api.getGameSessionRuntime(id),
    postVoiceInput: (id, lease, key, text, signal) => api.postVoiceInput(id, lease, key, text, signal),
  },
  host: {
    prepareSessionResources: bridge.prepareSessionResources,
    releaseSessionResources: bridge.releaseSessionResources,
    preparedMediaUrl: bridge.preparedMediaUrl,
    appendSessionLog: bridge.appendSessionLog,
  },
  env: browserVoiceEnvironment,
  speakers: roomSpeakers(),
  memory: sessionMemory(),
  wallClock: () => Date.now(),
  uuid: () => crypto.randomUUID(),
  setInterval: (callback, ms) => window.setInterval(callback, ms),
  clearInterval: (handle) => window.clearInterval(handle as number | undefined),
};

export const RoomServicesContext = createContext<RoomServices>(remoteRoomServices);

export function useRoomServices(): RoomServices {
  return useContext(RoomServicesContext);
}
