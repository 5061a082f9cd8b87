// Turning live capture on and off on a running voice link, and the input level it reports.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeTrack, hear as hearIn, runningWorld, settle, type VoiceWorld } from '../testing/fakeVoice';

let world: VoiceWorld;

beforeEach(() => {
  world = runningWorld();
});

afterEach(() => {
  vi.useRealTimers();
});

const hear = (seconds: number, level: number) => hearIn(world, seconds, level);
const uploads = () => world.uploads();

describe('live capture of a running link', () => {
  it('starts capture on a link started without microphone, files what is said, and stops it again', async () => {
    world.transcripts = ['我选侦探'];
    const rates: (number | null)[] = [];
    const blocks: number[] = [];
    const link = world.link(false, {
      capturing: (rate) => rates.push(rate),
      level: (block) => blocks.push(block.length),
    });
    await link.start();
    expect(world.frameSink).toBeNull();

    await link.startCapture();
    expect(link.collectAudio).toBe(true);
    expect(rates).toEqual([16_000]);
    expect(world.notices.slice(-2)).toEqual(['正在申请现场麦克风权限…', '现场收音已开启']);
    const heard = (await hear(0.5, 0)) + (await hear(0.3, 0.05)) + (await hear(1.1, 0));
    await settle();
    expect(uploads()).toHaveLength(1);
    expect(world.typedNotices).toContainEqual({ kind: 'filed', text: '现场语音已保存：我选侦探' });
    expect(world.typedNotices.filter((n) => n.kind === 'filed')).toHaveLength(1);
    expect(blocks.length).toBe(heard);

    link.stopCapture();
    expect(world.captureClosed).toBe(1);
    expect(world.tracks.every((track) => track.stopped)).toBe(true);
    expect(rates).toEqual([16_000, null]);
    expect(world.notices.at(-1)).toBe('现场收音已关闭，播报照常进行');
    // Blocks that were still on their way count for nothing.
    await hear(0.3, 0.05);
    await hear(1.1, 0);
    await settle();
    expect(uploads()).toHaveLength(1);
    expect(blocks.length).toBe(heard);
    // The link goes on polling without the microphone.
    const polls = world.operations('microphone').length;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(world.operations('microphone').length).toBeGreaterThan(polls);
    expect(link.stopped).toBe(false);
  });

  it('drops the utterance being collected when capture is turned off and can be turned on again', async () => {
    const link = world.link(true);
    await link.start();
    await hear(0.5, 0.05);
    link.stopCapture();
    world.tracks = [new FakeTrack()];
    await link.startCapture();
    await hear(1.2, 0);
    await settle();
    expect(uploads()).toHaveLength(0);
    expect(world.captureClosed).toBe(1);
  });

  it('keeps the link and its playback when the microphone is refused', async () => {
    const link = world.link(false);
    await link.start();
    world.env.openMicrophone = async () => {
      throw new DOMException('Permission denied', 'NotAllowedError');
    };
    await expect(link.startCapture()).rejects.toThrow('Permission denied');
    expect(link.stopped).toBe(false);
    expect(link.collectAudio).toBe(false);
  });

  it('closes a microphone that was granted after the link stopped', async () => {
    const link = world.link(false);
    await link.start();
    let grant!: () => void;
    world.env.openMicrophone = () =>
      new Promise((resolve) => {
        grant = () => resolve({ getTracks: () => world.tracks });
      });
    const starting = link.startCapture();
    await link.stop();
    grant();
    await expect(starting).rejects.toThrow('语音采集已取消');
    expect(world.tracks.every((track) => track.stopped)).toBe(true);
    expect(world.frameSink).toBeNull();
  });
});

describe('the panel with live capture', () => {
  const controller = () => world.panel(false);

  it('has a meter while capturing that reads the blocks, and none once capture is off', async () => {
    const panel = controller();
    await panel.start();
    expect(panel.state.meter).toBeNull();
    await panel.setCapture(true);
    const meter = panel.state.meter!;
    expect(meter.sampleRate).toBe(16_000);
    await hear(0.2, 0.5);
    expect(meter.getReading().peakDb).toBeCloseTo(-6.02, 1);
    expect(meter.getReading().rmsDb).toBeCloseTo(-6.02, 1);
    await panel.setCapture(false);
    expect(panel.state.meter).toBeNull();
    expect(meter.getReading().rmsDb).toBe(-60);
    panel.dispose();
  });

  it('shows the meter at silence when blocks stop arriving', async () => {
    const panel = controller();
    await panel.start();
    await panel.setCapture(true);
    await hear(0.2, 0.5);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(panel.state.captureStalled).toBe(true);
    expect(panel.state.meter?.getReading()).toEqual({ peakDb: -60, rmsDb: -60 });
    panel.dispose();
  });
});
