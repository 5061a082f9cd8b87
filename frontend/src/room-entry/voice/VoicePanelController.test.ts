import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { advance, HttpRefusal, runningWorld, say as sayIn, type VoiceWorld } from '../testing/fakeVoice';

let world: VoiceWorld;

beforeEach(() => {
  world = runningWorld();
});

afterEach(() => vi.useRealTimers());

const controller = () => world.panel(true);

const say = (text: string) => sayIn(world, text);

describe('the voice panel state', () => {
  it('follows a stalled microphone and the inputs waiting, and keeps unfiled inputs after the stop', async () => {
    world.api.postVoiceInput = async () => {
      throw new HttpRefusal(503, '服务暂时不可用');
    };
    const panel = controller();
    await panel.start();
    expect(panel.state.active).toBe(true);
    await say('我选侦探');
    expect(panel.state.inputsWaiting).toBe(1);
    expect(panel.state.captureStalled).toBe(false);
    await advance(4_000);
    expect(panel.state.captureStalled).toBe(true);
    expect(panel.state.active).toBe(true);

    await panel.stop();
    expect(panel.state).toMatchObject({ active: false, captureStalled: false, inputsWaiting: 0 });
    expect(panel.state.unsent).toEqual([{ key: expect.stringMatching(/^uuid-/), text: '我选侦探' }]);
    // A new link keeps the earlier link's unsent inputs in sight.
    await panel.start();
    expect(panel.state.active).toBe(true);
    expect(panel.state.unsent.map((input) => input.text)).toEqual(['我选侦探']);
    panel.dispose();
  });
});
