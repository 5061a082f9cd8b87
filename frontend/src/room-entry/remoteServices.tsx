// The room console's services as the page uses them: the online service through the API client,
// the host through its bridge, the browser's audio, microphone and clock.
import type { ReactNode } from 'react';
import * as api from '../api';
import { getStoredToken } from '../lib/credentials';
import * as bridge from '../lib/hostBridge';
import { FeedConnection } from './feeds/feedClient';
import { roomSpeakers } from './roomSpeakers';
import {
  RoomServicesContext,
  directFeeds,
  type FeedFetchers,
  type RoomServices,
  type SessionFeeds,
  type VoiceEnvironment,
} from './services';
import { sessionMemory } from './sessionMemory';
import { openCapturePath } from './voice/capturePath';
import { ElementAudio } from './voice/elementAudio';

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
    if (!worker) return directFeeds(pageFeeds);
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

/** Hands the page's real services to the room console drawn inside. */
export function RemoteRoomServices({ children }: { children: ReactNode }) {
  return <RoomServicesContext.Provider value={remoteRoomServices}>{children}</RoomServicesContext.Provider>;
}
