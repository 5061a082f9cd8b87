import { describe, expect, it } from 'vitest';
import type { Room } from '../api';
import { ApiError } from '../lib/apiClient';
import type { RuntimeSnapshot, SessionStatus } from '../sessionRecords';
import { checkRunningRoom, type OfferLookups } from './runningRoomOffer';

const kept = { roomId: 7, roomName: 'A07 竹林厅', sessionId: 1003 };
const room: Room = { id: 7, name: 'A07 竹林厅（新）', scriptId: 2, scriptName: '星河' };
const running = (status: SessionStatus) => async () => ({ session: { status } }) as RuntimeSnapshot;
const refused = (status: number) => async () => {
  throw new ApiError(status, 'X', '拒绝');
};

describe('the running room the rooms list offers', () => {
  it.each<[string, Partial<OfferLookups>, unknown]>([
    ['a running session, under the room’s current name', {}, { offer: { ...kept, roomName: room.name } }],
    ['a paused session', { getGameSessionRuntime: running('paused') }, { offer: { ...kept, roomName: room.name } }],
    ['a completed session', { getGameSessionRuntime: running('completed') }, 'forget'],
    ['a stopped session', { getGameSessionRuntime: running('stopped') }, 'forget'],
    ['a session the service no longer has', { getGameSessionRuntime: refused(404) }, 'forget'],
    ['a room the service no longer has', { getRoom: refused(404) }, 'forget'],
    ['a room this host may not open', { getRoom: refused(403) }, 'skip'],
    ['an expired sign-in', { getGameSessionRuntime: refused(401) }, 'skip'],
    ['a service out of reach', { getRoom: () => Promise.reject(new TypeError('Failed to fetch')) }, 'skip'],
  ])('for %s', async (_, lookups, verdict) => {
    const all: OfferLookups = { getRoom: async () => room, getGameSessionRuntime: running('running'), ...lookups };
    expect(await checkRunningRoom(kept, all)).toEqual(verdict);
  });
});
