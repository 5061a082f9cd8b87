// The voice link of one game session: holds the voice lease, renews it about every 700 ms,
// prepares the session's media through the host, claims and plays the AI host's queued lines
// one at a time, and with the microphone files what is said in the room as voice input.
// Its pacing (polls, lease renewal, watchdog) runs on its own timer whatever the microphone does.
// The lease, the playback and the capture are parts of their own; the link paces and joins them.
import { failureText, httpStatusOf } from '../failure';
import type { Cue, LeaseRecord, Message, QueueItem, SessionStatus, VoiceCommand } from '../types';
import { VoiceCapture } from './voiceCapture';
import { VoiceLease } from './voiceLease';
import { VoicePlayback } from './voicePlayback';
import type { LinkContext, MediaHost, UnsentInput, VoiceApi, VoiceEnvironment } from './voicePorts';

export type {
  AudioLike,
  CapturePath,
  MediaHost,
  MicrophoneLike,
  UnsentInput,
  VoiceApi,
  VoiceEnvironment,
} from './voicePorts';
export {
  FILED_VOICE_PREFIX,
  FILING_TIMEOUT_MESSAGE,
  FRAME_GAP_MS,
  MAX_QUEUED_UTTERANCES,
  TRANSCRIBE_TIME_LIMIT_MS,
  UPLOAD_TIMEOUT_MESSAGE,
} from './voiceCapture';

export const POLL_PAUSE_MS = 700;
export const WATCHDOG_MS = 40_000;
/** The running count of the host's media preparation starts with this, then "n / m". */
export const PREPARATION_COUNT_PREFIX = '正在准备本场图片与录音 ';

export interface VoiceLinkOptions {
  id: number;
  packageHash: string;
  collectAudio: boolean;
  status: () => SessionStatus | undefined;
  messages: () => Message[];
  notify: (message: string) => void;
  queue: (items: QueueItem[]) => void;
  closed: () => void;
  /** Told completed / total while the host prepares the media. */
  progress?: (completed: number, total: number) => void;
  /** Told the capture graph's sample rate when the microphone opens, null when it closes. */
  capturing?: (sampleRate: number | null) => void;
  /** Given every block of microphone samples, gated or not (the input level meter). */
  level?: (block: Float32Array) => void;
  /** Told true when microphone blocks stopped arriving for a while, false when they come again. */
  captureStalled?: (stalled: boolean) => void;
  /** Told how many recognised inputs wait to be filed. */
  inputsWaiting?: (count: number) => void;
  /** Given, at stop, the recognised inputs that were never confirmed as filed. */
  unsent?: (inputs: UnsentInput[]) => void;
  api: VoiceApi;
  host: MediaHost;
  env: VoiceEnvironment;
}

const unfinishedStates = new Set(['pending', 'playing', 'failed', 'interrupted']);

export class VoiceLink {
  readonly id: number;
  readonly packageHash: string;
  /** The microphone is in use: from the start, or from `startCapture` until `stopCapture`. */
  collectAudio: boolean;

  stopped = false;
  prepared = false;
  polling = false;

  private readonly options: VoiceLinkOptions;
  private readonly api: VoiceApi;
  private readonly env: VoiceEnvironment;
  private readonly abort = new AbortController();
  private pollTimer: unknown = null;
  private watchdog: unknown = null;
  private readonly lease: VoiceLease;
  private readonly player: VoicePlayback;
  private readonly microphone: VoiceCapture;

  constructor(options: VoiceLinkOptions) {
    this.options = options;
    this.api = options.api;
    this.env = options.env;
    this.id = options.id;
    this.packageHash = options.packageHash;
    this.collectAudio = options.collectAudio;
    this.lease = new VoiceLease(options.api, options.id, options.env.uuid());
    const context: LinkContext = {
      id: options.id,
      api: options.api,
      env: options.env,
      lease: this.lease,
      signal: this.abort.signal,
      stopped: () => this.stopped,
      notify: (message) => this.notify(message),
    };
    this.player = new VoicePlayback(context, {
      messages: options.messages,
      cueChanged: () => this.microphone.reset(),
      reportFailed: async (error) => {
        if (this.stopped || (await this.handleConcurrentControl(error))) return;
        this.notify(failureText(error));
        await this.stop();
      },
    });
    this.microphone = new VoiceCapture(context, {
      status: options.status,
      playing: () => this.player.cue !== null,
      overloaded: () => void this.stop(),
      capturing: options.capturing,
      level: options.level,
      captureStalled: options.captureStalled,
      inputsWaiting: options.inputsWaiting,
    });
  }

  get owner(): string {
    return this.lease.owner;
  }

  get state(): LeaseRecord | null {
    return this.lease.state;
  }

  get cue(): Cue | null {
    return this.player.cue;
  }

  get pausedCue(): Cue | null {
    return this.player.pausedCue;
  }

  get fixedAudio(): Map<string, string> {
    return this.player.fixedAudio;
  }

  get queuedSegments(): number {
    return this.microphone.queuedSegments;
  }

  private get signal(): AbortSignal {
    return this.abort.signal;
  }

  private notify(message: string): void {
    this.options.notify(message);
  }

  command(operation: string): VoiceCommand {
    return this.lease.command(operation);
  }

  /** Queues one playback request behind the previous ones; the caller gets its own outcome. */
  playback<T>(step: () => Promise<T>): Promise<T> {
    return this.player.run(step);
  }

  position(): number {
    return this.player.position();
  }

  async start(replayAudioId?: string): Promise<void> {
    this.lease.state = await this.lease.claim(this.signal);
    if (this.stopped) {
      // Stopped while the claim was out: the lease just granted is given back at once.
      void this.lease.release();
      throw new Error('语音采集已取消');
    }
    try {
      if (this.collectAudio) await this.microphone.open();
      if (replayAudioId !== undefined) await this.replay(replayAudioId);
      void this.poll();
      await this.prepareAssets();
      if (this.stopped) throw new Error('语音准备已取消');
      this.prepared = true;
      void this.poll();
      this.notify(
        this.collectAudio ? '现场收音、播放设备和本场固定录音已准备' : '播放设备和本场固定录音已准备，现场收音未启用',
      );
    } catch (error) {
      await this.stop();
      throw error;
    }
  }

  /**
   * Turns live capture on while the link runs: opens the microphone and the capture path as the
   * start does. A refusal leaves the link and its playback running, without the microphone.
   */
  async startCapture(): Promise<void> {
    if (this.stopped || this.microphone.busy) return;
    await this.microphone.openLate();
    this.collectAudio = true;
    this.notify('现场收音已开启');
  }

  /** Turns live capture off while the link runs; the utterance being collected is dropped. */
  stopCapture(): void {
    if (this.stopped || !this.microphone.hasMicrophone) return;
    this.microphone.close();
    this.collectAudio = false;
    this.notify('现场收音已关闭，播报照常进行');
  }

  async prepareAssets(): Promise<void> {
    this.notify('正在校验并准备本机图片与录音缓存…');
    let table: Record<string, string>;
    try {
      table = await this.options.host.prepareSessionResources(this.id, this.packageHash, (completed, total) => {
        if (this.stopped) return;
        this.notify(`${PREPARATION_COUNT_PREFIX}${completed} / ${total}`);
        this.options.progress?.(completed, total);
      });
    } catch (error) {
      // Stopping releases the media, which cancels the host's preparation under it.
      if (this.stopped) throw new Error('语音准备已取消', { cause: error });
      throw error;
    }
    if (this.stopped) throw new Error('语音准备已取消');
    for (const [assetId, url] of Object.entries(table ?? {})) this.fixedAudio.set(assetId, url);
  }

  async poll(): Promise<void> {
    if (this.stopped || this.polling) return;
    this.env.clearTimeout(this.pollTimer);
    this.pollTimer = null;
    this.polling = true;
    const watchdog = this.env.setTimeout(() => {
      if (this.stopped) return;
      this.notify('DM 连接超时，采集与播放已停止');
      void this.stop();
    }, WATCHDOG_MS);
    this.watchdog = watchdog;
    try {
      await this.pollSteps();
    } catch (error) {
      if (!this.stopped && !(await this.handleConcurrentControl(error))) {
        this.player.pauseAudio();
        this.microphone.reset();
        this.notify(failureText(error));
        await this.stop();
      }
    } finally {
      this.polling = false;
      this.env.clearTimeout(watchdog);
      if (this.watchdog === watchdog) this.watchdog = null;
      if (!this.stopped) {
        this.microphone.watchFrames();
        this.pollTimer = this.env.setTimeout(() => void this.poll(), POLL_PAUSE_MS);
      }
    }
  }

  private async pollSteps(): Promise<void> {
    const lease = await this.lease.claim(this.signal);
    if (this.stopped) return;
    this.lease.state = lease;
    const status = this.options.status();
    const floorOpen =
      (status === 'running' || status === 'preparing') && !lease.participantId && !lease.playing && !this.cue;
    this.microphone.setTracksEnabled(floorOpen);

    const player = this.player;
    const cue = player.cue;
    if (cue) {
      if (status === 'paused' || status === 'stopped') {
        const positionMs = player.position();
        player.pauseAudio();
        player.clear(cue);
        if (status === 'paused') {
          player.pausedCue = cue;
          await player.run(() => player.send('progress', cue, positionMs));
        }
        this.notify('场次已暂停，播放位置已保留');
      } else {
        await player.run(async () => {
          if (this.stopped || player.cue !== cue) return;
          await player.send('renew', cue, player.position());
        });
      }
    }

    const paused = player.pausedCue;
    if (paused && (status === 'running' || status === 'preparing')) {
      await this.retry(paused.audioId);
      if (player.pausedCue === paused) player.pausedCue = null;
    }

    const items = await this.api.getVoiceQueue(this.id, this.signal);
    if (this.stopped) return;
    this.options.queue(items ?? []);

    if (
      status === 'stopped' ||
      (status === 'completed' && !(items ?? []).some((i) => unfinishedStates.has(i.status)))
    ) {
      this.notify('本场已结束，采集和播放已停止');
      await this.stop();
      return;
    }

    if (this.prepared && !this.cue && !lease.participantId && !lease.playing && status !== 'paused') {
      const claimed = await player.run(async () => {
        if (this.stopped || player.cue) return null;
        return (await this.api.postVoicePlayback(this.id, this.command('claim'), this.signal)) as Cue | null;
      });
      if (claimed && claimed.audioId && !this.stopped && !player.cue) player.take(claimed);
    }
  }

  play(cue: Cue): Promise<void> {
    return this.player.play(cue);
  }

  finish(cue: Cue, outcome: 'finished' | 'failed'): Promise<void> {
    return this.player.finish(cue, outcome);
  }

  /** Whether a failure only means that the session was paused or stopped under the link. */
  async handleConcurrentControl(error: unknown): Promise<boolean> {
    if (httpStatusOf(error) !== 409) return false;
    try {
      const snapshot = await this.api.getGameSessionRuntime(this.id);
      if (this.stopped) return true;
      const status = snapshot?.session?.status;
      if (status === 'stopped') {
        this.notify('本场已结束，采集和播放已停止');
        await this.stop();
        return true;
      }
      if (status !== 'paused' && !(status === 'running' && this.cue)) return false;
      const lease = await this.lease.check(this.signal);
      if (!this.lease.holds(lease)) return false;
      this.lease.state = lease;
      if (status === 'running') {
        this.player.requeue();
        return true;
      }
      this.player.pauseAudio();
      this.microphone.setTracksEnabled(false);
      this.microphone.reset();
      this.player.park();
      this.notify('场次已暂停，播放位置已保留');
      return true;
    } catch {
      return this.stopped;
    }
  }

  clearCue(cue: Cue): void {
    this.player.clear(cue);
  }

  retry(audioId: string): Promise<void> {
    return this.player.retry(audioId);
  }

  replay(audioId: string): Promise<void> {
    return this.player.replay(audioId);
  }

  cancel(audioId: string): Promise<void> {
    return this.player.cancel(audioId);
  }

  /** One utterance-capture step per block of microphone samples. */
  capture(frame: Float32Array): void {
    this.microphone.frame(frame);
  }

  async stop(): Promise<void> {
    if (this.stopped) return;
    this.stopped = true;
    this.abort.abort();
    this.fixedAudio.clear();
    this.options.closed();
    const released = this.options.host.releaseSessionResources().catch((error: unknown) => {
      this.notify(failureText(error));
    });

    this.env.clearTimeout(this.watchdog);
    this.env.clearTimeout(this.pollTimer);
    this.watchdog = null;
    this.pollTimer = null;
    const cue = this.cue;
    const positionMs = cue ? this.position() : 0;
    this.player.releaseAudio();
    this.microphone.close();
    const unsent = this.microphone.closeOutbox();
    if (unsent.length > 0) this.options.unsent?.(unsent);
    this.options.inputsWaiting?.(0);

    if (this.lease.state === null) {
      await released;
      return;
    }
    const handedBack = this.playback(async () => {
      if (cue) await this.player.handBack(cue, positionMs);
      await this.lease.release();
    });
    await Promise.all([released, handedBack]);
  }
}
