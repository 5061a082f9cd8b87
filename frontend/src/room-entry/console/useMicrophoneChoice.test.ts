import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { SessionMemory } from '../sessionMemory';
import { MapStorage } from '../testing/fakeRoomServices';
import { keptVoiceSession, VOICE_SESSIONS_KEY } from '../voice/voiceSessionMemory';
import { useMicrophoneChoice } from './useMicrophoneChoice';

function choiceOf(sessionId: number | null, memory = new SessionMemory(new MapStorage())) {
  return renderHook((id: number | null) => useMicrophoneChoice(memory, id), { initialProps: sessionId });
}

describe('the microphone choice of a session', () => {
  it.each([
    {
      name: 'a record of the voice links, as an earlier console wrote it',
      write: () =>
        localStorage.setItem(
          VOICE_SESSIONS_KEY,
          JSON.stringify({ 9: { owner: 'o-1', collectAudio: true, touchedAt: 5 } }),
        ),
    },
    {
      name: 'the page record of an earlier console, when the voice links kept none',
      write: (memory: SessionMemory) => memory.write(9, 'microphone', { on: true }),
    },
  ])('is read from $name', ({ write }) => {
    const memory = new SessionMemory(new MapStorage());
    write(memory);
    expect(choiceOf(9, memory).result.current[0]).toBe(false);
    expect(choiceOf(10, memory).result.current[0]).toBe(true);
  });

  it('is kept where the next link of the session reads it, and outlives the end of the session', () => {
    const { result, rerender } = choiceOf(null);
    act(() => result.current[1](false));
    rerender(9);
    // Chosen before the session was held: it becomes the session's.
    expect(keptVoiceSession(9).collectAudio()).toBe(true);
    act(() => result.current[1](true));
    expect(keptVoiceSession(9).collectAudio()).toBe(false);
    act(() => result.current[1](false));

    const record = keptVoiceSession(9);
    record.addInput({ key: 'k1', text: '我选侦探' });
    record.forget();
    expect(record.inputs()).toEqual([]);
    expect(choiceOf(9).result.current[0]).toBe(false);
  });
});
