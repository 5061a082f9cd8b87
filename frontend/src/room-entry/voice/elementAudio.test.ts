import { describe, expect, it, vi } from 'vitest';
import { ElementAudio } from './elementAudio';

describe('ElementAudio', () => {
  it('drops its source and reloads when released, so the decoder lets go of the data', () => {
    const element = document.createElement('audio');
    const load = vi.spyOn(element, 'load').mockImplementation(() => undefined);
    const audio = new ElementAudio('blob:line-1', element);
    expect(element.getAttribute('src')).toBe('blob:line-1');
    audio.currentTime = 2;
    audio.release();
    expect(element.hasAttribute('src')).toBe(false);
    expect(load).toHaveBeenCalledTimes(1);
    expect(audio.currentTime).toBe(0);
  });
});
