// The voice link's life: the start (lease, microphone, a replay asked for, the first poll beside
// the host's media preparation, then the polls that claim) and the stop (everything cancelled,
// the media released, the playing line's position and the lease handed back).
import { failureText } from '../failure';
import type { SessionStatus } from '../types';
import type { VoiceCapture } from './voiceCapture';
import type { VoiceLease } from './voiceLease';
import type { VoicePlayback } from './voicePlayback';
import type { VoicePolls } from './voicePolls';
import type { MediaHost, UnsentInput } from './voicePorts';
import type { VoiceSessionMemory } from './voiceSessionMemory';

/** The running count of the host's media preparation starts with this, then "n / m". */
export const PREPARATION_COUNT_PREFIX = '正在准备本场图片与录音 ';

export interface LifecycleSettings {
  id: number;
  packageHash: string;
  host: MediaHost;
  notify: (message: string) => void;
  closed: () => void;
  progress?: (completed: number, total: number) => void;
  inputsWaiting?: (count: number) => void;
  unsent?: (inputs: UnsentInput[]) => void;
  /** Whether the microphone is wanted now. */
  collectAudio: () => boolean;
  status: () => SessionStatus | undefined;
}

export interface LifecycleParts {
  lease: VoiceLease;
  player: VoicePlayback;
  microphone: VoiceCapture;
  polls: VoicePolls;
  memory: VoiceSessionMemory;
}

/** What the link's parts read of its life: stopped, media prepared, the signal that stop aborts. */
export class LinkState {
  stopped = false;
  prepared = false;
  /** The link stopped because the session is over. */
  over = false;
  readonly abort = new AbortController();
}

export class VoiceLifecycle {
  constructor(
    private readonly settings: LifecycleSettings,
    private readonly state: LinkState,
    private readonly parts: LifecycleParts,
  ) {}

  private get stopped(): boolean {
    return this.state.stopped;
  }

  private get signal(): AbortSignal {
    return this.state.abort.signal;
  }

  async start(replayAudioId?: string): Promise<void> {
    const { lease, player, microphone, polls } = this.parts;
    lease.state = await lease.claim(this.signal);
    if (this.stopped) {
      // Stopped while the claim was out: the lease just granted is given back at once.
      void lease.release();
      throw new Error('语音采集已取消');
    }
    this.carryOn();
    try {
      if (this.settings.collectAudio()) await microphone.open();
      if (replayAudioId !== undefined) await player.replay(replayAudioId);
      // This poll runs beside the preparation, not waited for: it renews the lease and shows the
      // queue. It claims a line only if it reads `prepared` after it is set; while it is still
      // out then, the poll started after the preparation returns at once and the claim waits
      // for the next paced poll.
      void polls.poll();
      await this.prepareAssets();
      if (this.stopped) throw new Error('语音准备已取消');
      this.state.prepared = true;
      void polls.poll();
      this.settings.notify(
        this.settings.collectAudio()
          ? '现场收音、播放设备和本场固定录音已准备'
          : '播放设备和本场固定录音已准备，现场收音未启用',
      );
    } catch (error) {
      await this.stop();
      throw error;
    }
  }

  /**
   * What an earlier link of this session left (it crashed, its window closed, the host signed
   * out): its line is offered again from the saved position, and its inputs waiting are filed
   * again under their own keys, now that the lease is held.
   */
  private carryOn(): void {
    const { player, microphone } = this.parts;
    const kept = this.parts.memory.cue();
    if (kept) void player.resumeKept(kept, () => this.settings.status() === 'paused');
    microphone.refileKept();
  }

  async prepareAssets(): Promise<void> {
    const { id, packageHash, host, notify } = this.settings;
    notify('正在校验并准备本机图片与录音缓存…');
    let table: Record<string, string>;
    try {
      table = await host.prepareSessionResources(id, packageHash, (completed, total) => {
        if (this.stopped) return;
        notify(`${PREPARATION_COUNT_PREFIX}${completed} / ${total}`);
        this.settings.progress?.(completed, total);
      });
    } catch (error) {
      // Stopping releases the media, which cancels the host's preparation under it.
      if (this.stopped) throw new Error('语音准备已取消', { cause: error });
      throw error;
    }
    if (this.stopped) throw new Error('语音准备已取消');
    for (const [assetId, url] of Object.entries(table ?? {})) this.parts.player.fixedAudio.set(assetId, url);
  }

  async stop(): Promise<void> {
    if (this.stopped) return;
    const { lease, player, microphone, polls } = this.parts;
    const { settings } = this;
    this.state.stopped = true;
    this.state.abort.abort();
    player.fixedAudio.clear();
    settings.closed();
    const released = settings.host.releaseSessionResources().catch((error: unknown) => {
      settings.notify(failureText(error));
    });

    polls.cancel();
    const cue = player.cue;
    const positionMs = cue ? player.position() : 0;
    player.releaseAudio();
    microphone.close();
    const unsent = microphone.closeOutbox();
    // Inputs still waiting stay kept for the next link of the session, unless it is over.
    if (this.state.over) this.parts.memory.forget();
    if (unsent.length > 0) settings.unsent?.(unsent);
    settings.inputsWaiting?.(0);

    if (lease.state === null) {
      await released;
      return;
    }
    const handedBack = player.run(async () => {
      if (cue) await player.handBack(cue, positionMs);
      await lease.release();
    });
    await Promise.all([released, handedBack]);
  }
}
