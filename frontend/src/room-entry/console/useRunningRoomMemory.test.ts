import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { runningRoom, RUNNING_ROOM_KEY } from '../../shared/runningRoom';
import type { Room, SessionStatus } from '../types';
import { useRunningRoomMemory } from './useRunningRoomMemory';

const room: Room = { id: 7, name: 'A07 竹林厅', scriptId: 2, scriptName: '星河' };

describe('the room page’s memory of its running session', () => {
  it('remembers the session once its voice link is up and forgets it when it ends', () => {
    const props = { room: null as Room | null, status: 'running' as SessionStatus, active: false };
    const { rerender } = renderHook((p: typeof props) => useRunningRoomMemory(7, p.room, 1003, p.status, p.active), {
      initialProps: props,
    });
    rerender({ ...props, room });
    expect(localStorage.getItem(RUNNING_ROOM_KEY)).toBeNull();
    rerender({ ...props, room, active: true });
    expect(runningRoom()).toEqual({ roomId: 7, roomName: room.name, sessionId: 1003 });
    rerender({ ...props, room, active: false, status: 'paused' });
    expect(runningRoom()?.sessionId).toBe(1003);
    rerender({ ...props, room, active: true, status: 'completed' });
    expect(runningRoom()).toBeNull();
  });
});
