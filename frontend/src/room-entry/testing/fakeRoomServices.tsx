// A scripted room console back end and a router to render the page in.
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  Outlet,
  RouterProvider,
} from '@tanstack/react-router';
import { render } from '@testing-library/react';
import { ConfirmDialogHost } from '../../shared/ConfirmDialogHost';
import { RoomConsolePage } from '../RoomConsolePage';
import { directFeeds, RoomServicesContext, type RoomServices } from '../services';
import type { Decision, PackageVersion, Room, RuntimeSnapshot, SessionRef } from '../types';
import { VoiceWorld } from './fakeVoice';
import { RoomSpeakers } from '../roomSpeakers';
import { SessionMemory, type MemoryStorage } from '../sessionMemory';

/** A local storage held in a map, shared by the pages a test renders one after another. */
export class MapStorage implements MemoryStorage {
  readonly items = new Map<string, string>();
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
}

export { HttpRefusal } from './fakeVoice';

/** The service as the room console sees it; every reply can be replaced per test. */
export class RoomBackend {
  room: Room = { id: 7, name: '一号房', scriptId: 3, scriptName: '雾夜庄园' };
  latest: SessionRef | null = null;
  versions: PackageVersion[] = [
    { version: 1, content: { seats: [1] } },
    { version: 2, content: { seats: [1, 2] } },
  ];
  snapshot: RuntimeSnapshot | null = null;
  decisions: Decision[] = [];
  calls: string[] = [];
  prepareBodies: { idempotencyKey: string }[] = [];
  prepareReply: (body: { idempotencyKey: string }) => Promise<SessionRef> = async () => ({ gameSessionId: 41 });
  runtimeReply: () => Promise<RuntimeSnapshot> = async () => {
    if (!this.snapshot) throw new Error('no snapshot');
    return this.snapshot;
  };
  controlReply: (operation: string, revision: number) => Promise<RuntimeSnapshot> = async () => {
    if (!this.snapshot) throw new Error('no snapshot');
    return this.snapshot;
  };
  ticks: (() => void)[] = [];
  readonly world = new VoiceWorld();
  readonly speakers = new RoomSpeakers(null);
  readonly storage = new MapStorage();
  readonly memory = new SessionMemory(this.storage);
  wallNow = Date.now();
  private keys = 0;

  constructor() {
    this.world.status = 'preparing';
    // Link timers run fifty times faster than real time.
    const env = this.world.env;
    env.setTimeout = (callback, ms) => setTimeout(callback, ms / 50);
  }

  /** Runs one tick of the session feeds. */
  tick(): void {
    for (const tick of this.ticks) tick();
  }

  readonly services: RoomServices = {
    getRoom: async (id) => {
      this.calls.push(`room ${id}`);
      return this.room;
    },
    getLatestRoomGameSession: async (id) => {
      this.calls.push(`latest ${id}`);
      return this.latest;
    },
    listScriptPackageVersions: async (scriptId) => {
      this.calls.push(`versions ${scriptId}`);
      return this.versions;
    },
    prepareRoomGameSession: (_id, body) => {
      this.prepareBodies.push({ ...body });
      return this.prepareReply(body);
    },
    getGameSessionRuntime: () => {
      this.calls.push('runtime');
      return this.runtimeReply();
    },
    listGameSessionDecisions: async () => this.decisions,
    openFeeds: () =>
      directFeeds({
        fetchRuntime: (id) => this.services.getGameSessionRuntime(id),
        fetchDecisions: (id) => this.services.listGameSessionDecisions(id),
      }),
    controlGameSession: (_id, operation, revision) => {
      this.calls.push(`control ${operation} ${revision}`);
      return this.controlReply(operation, revision);
    },
    voice: this.world.api,
    host: {
      prepareSessionResources: (...args) => this.world.host.prepareSessionResources(...args),
      releaseSessionResources: () => this.world.host.releaseSessionResources(),
      preparedMediaUrl: (assetId) => {
        if (this.world.released > 0 || !this.world.assets[assetId]) throw new Error('请先准备本场资源');
        return this.world.assets[assetId];
      },
    },
    env: this.world.env,
    speakers: this.speakers,
    memory: this.memory,
    wallClock: () => this.wallNow,
    uuid: () => `key-${++this.keys}`,
    setInterval: (callback) => {
      this.ticks.push(callback);
      return callback;
    },
    clearInterval: (handle) => {
      this.ticks = this.ticks.filter((t) => t !== handle);
    },
  };
}

/** A backend whose room holds session 41, shown as `snapshot`. */
export function sessionBackend(snapshot: RuntimeSnapshot): RoomBackend {
  const backend = new RoomBackend();
  backend.latest = { gameSessionId: 41 };
  backend.snapshot = snapshot;
  return backend;
}

export async function renderRoom(backend: RoomBackend, roomId = 7) {
  const rootRoute = createRootRoute({ component: () => <Outlet /> });
  const roomRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: '/',
    component: () => (
      <RoomServicesContext.Provider value={backend.services}>
        <RoomConsolePage roomId={roomId} />
        <ConfirmDialogHost />
      </RoomServicesContext.Provider>
    ),
  });
  const roomsRoute = createRoute({
    getParentRoute: () => rootRoute,
    path: '/rooms',
    component: () => <p>房间列表</p>,
  });
  const router = createRouter({
    routeTree: rootRoute.addChildren([roomRoute, roomsRoute]),
    history: createMemoryHistory({ initialEntries: ['/'] }),
  });
  await router.load();
  return { router, ...render(<RouterProvider router={router} />) };
}
