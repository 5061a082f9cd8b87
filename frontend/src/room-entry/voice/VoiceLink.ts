// The voice link of one game session: holds the voice lease, renews it about every 700 ms,
// prepares the session's media through the host, claims and plays the AI host's queued lines
// one at a time, and with the microphone files what is said in the room as voice input.
// Its pacing (polls, lease renewal, watchdog) runs on its own timer whatever the microphone does.
import { failureText, httpStatusOf } from '../failure';
import { SerialChain } from './serialChain';
import { withTimeLimit } from './timeLimit';
import type { Cue, LeaseRecord, Message, QueueItem, RuntimeSnapshot, SessionStatus, VoiceCommand } from '../types';
import { littleEndianBytes, UtteranceCutter } from './utteranceCutter';
import { FILING_TIME_LIMIT_MS, VoiceInputOutbox } from './voiceInputOutbox';

export const POLL_PAUSE_MS = 700;
export const WATCHDOG_MS = 40_000;
export const MAX_QUEUED_UTTERANCES = 3;
/** Without a microphone block for this long the capture counts as stalled. */
export const FRAME_GAP_MS = 3_000;
/** Time limit of one transcription upload. */
export const TRANSCRIBE_TIME_LIMIT_MS = 30_000;
export const UPLOAD_TIMEOUT_MESSAGE = '语音上传超时';
export const FILING_TIMEOUT_MESSAGE = '语音输入提交超时';
/** The notice of a filed voice input starts with this, then the text. */
export const FILED_VOICE_PREFIX = '现场语音已保存：';
/** The running count of the host's media preparation starts with this, then "n / m". */
export const PREPARATION_COUNT_PREFIX = '正在准备本场图片与录音 ';

export interface VoiceApi {
  postVoiceMicrophone(sessionId: number, body: VoiceCommand, signal?: AbortSignal): Promise<LeaseRecord>;
  postVoicePlayback(sessionId: number, body: object, signal?: AbortSignal): Promise<unknown>;
  getVoiceQueue(sessionId: number, signal?: AbortSignal): Promise<QueueItem[]>;
  uploadVoiceData(
    sessionId: number,
    kind: 'audio' | 'transcribe',
    body: BodyInit,
    lease: VoiceCommand,
    signal?: AbortSignal,
  ): Promise<Response>;
  getGameSessionRuntime(sessionId: number): Promise<RuntimeSnapshot>;
  postVoiceInput(
    sessionId: number,
    lease: VoiceCommand,
    idempotencyKey: string,
    text: string,
    signal?: AbortSignal,
  ): Promise<unknown>;
}

export interface MediaHost {
  prepareSessionResources(
    sessionId: number,
    contentHash: string,
    onProgress: (completed: number, total: number) => void,
  ): Promise<Record<string, string>>;
  releaseSessionResources(): Promise<void>;
}

/** The part of an audio element that the link uses. */
export interface AudioLike {
  currentTime: number;
  play(): Promise<void>;
  pause(): void;
  onended: (() => void) | null;
  onerror: (() => void) | null;
  /** Drops the element's source so that its decoder is freed at once. */
  release(): void;
}

export interface MicrophoneLike {
  getTracks(): { enabled: boolean; stop(): void }[];
}

/** A running capture graph that hands every block of microphone samples to the link. */
export interface CapturePath {
  sampleRate: number;
  close(): void;
}

export interface VoiceEnvironment {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  uuid(): string;
  fetchLocal(url: string, signal: AbortSignal): Promise<Response>;
  createObjectURL(data: Blob): string;
  revokeObjectURL(url: string): void;
  createAudio(url: string): AudioLike;
  openMicrophone(): Promise<MicrophoneLike>;
  openCapture(stream: MicrophoneLike, onFrame: (frame: Float32Array) => void): Promise<CapturePath>;
}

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

export interface UnsentInput {
  key: string;
  text: string;
}

const unfinishedStates = new Set(['pending', 'playing', 'failed', 'interrupted']);

export class VoiceLink {
  readonly id: number;
  readonly packageHash: string;
  /** The microphone is in use: from the start, or from `startCapture` until `stopCapture`. */
  collectAudio: boolean;
  readonly owner: string;

  state: LeaseRecord | null = null;
  stopped = false;
  prepared = false;
  polling = false;
  cue: Cue | null = null;
  pausedCue: Cue | null = null;
  readonly fixedAudio = new Map<string, string>();
  queuedSegments = 0;

  private readonly options: VoiceLinkOptions;
  private readonly api: VoiceApi;
  private readonly env: VoiceEnvironment;
  private readonly abort = new AbortController();
  private pollTimer: unknown = null;
  private watchdog: unknown = null;
  private audio: AudioLike | null = null;
  private url: string | null = null;
  private readonly playbackTail = new SerialChain();
  private readonly processing = new SerialChain();
  private stream: MicrophoneLike | null = null;
  private capturePath: CapturePath | null = null;
  private openingCapture = false;
  private cutter: UtteranceCutter | null = null;
  private lastFrameAt = 0;
  private stalled = false;
  private readonly outbox: VoiceInputOutbox;

  constructor(options: VoiceLinkOptions) {
    this.options = options;
    this.api = options.api;
    this.env = options.env;
    this.id = options.id;
    this.packageHash = options.packageHash;
    this.collectAudio = options.collectAudio;
    this.owner = options.env.uuid();
    this.outbox = new VoiceInputOutbox({
      send: (input) =>
        withTimeLimit(this.signal, FILING_TIME_LIMIT_MS, this.env, FILING_TIMEOUT_MESSAGE, (signal) =>
          this.api.postVoiceInput(this.id, input.command, input.key, input.text, signal),
        ).then(() => undefined),
      setTimeout: (callback, ms) => this.env.setTimeout(callback, ms),
      clearTimeout: (handle) => this.env.clearTimeout(handle),
      filed: (input) => this.notify(`${FILED_VOICE_PREFIX}${input.text}`),
      failed: (_input, error) => {
        if (!this.stopped) this.notify(failureText(error));
      },
      waiting: (count) => this.options.inputsWaiting?.(count),
    });
  }

  private get signal(): AbortSignal {
    return this.abort.signal;
  }

  private notify(message: string): void {
    this.options.notify(message);
  }

  command(operation: string): VoiceCommand {
    return {
      operation,
      owner: this.owner,
      leaseToken: this.state?.dmToken ?? '',
      captureGeneration: this.state?.captureGeneration ?? 0,
    };
  }

  /** Queues one playback request behind the previous ones; the caller gets its own outcome. */
  playback<T>(step: () => Promise<T>): Promise<T> {
    return this.playbackTail.run(step);
  }

  position(): number {
    const start = this.cue?.positionMs ?? 0;
    const played = this.audio ? Math.floor(this.audio.currentTime * 1000) : 0;
    return Math.max(start, played);
  }

  async start(replayAudioId?: string): Promise<void> {
    this.state = await this.api.postVoiceMicrophone(this.id, this.command('claim'), this.signal);
    if (this.stopped) {
      // Stopped while the claim was out: the lease just granted is given back at once.
      this.api.postVoiceMicrophone(this.id, this.command('release'), undefined).catch(() => undefined);
      throw new Error('语音采集已取消');
    }
    try {
      if (this.collectAudio) await this.openMicrophone();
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

  private async openMicrophone(): Promise<void> {
    this.notify('正在申请现场麦克风权限…');
    const stream = await this.env.openMicrophone();
    if (this.stopped) {
      for (const track of stream.getTracks()) track.stop();
      throw new Error('语音采集已取消');
    }
    this.stream = stream;
    await this.openCapture(stream);
  }

  private async openCapture(stream: MicrophoneLike): Promise<void> {
    const path = await this.env.openCapture(stream, (frame) => this.capture(frame));
    if (this.stopped) {
      path.close();
      throw new Error('语音采集已取消');
    }
    this.capturePath = path;
    this.cutter = new UtteranceCutter(path.sampleRate);
    this.lastFrameAt = this.env.now();
    this.options.capturing?.(path.sampleRate);
  }

  /**
   * Turns live capture on while the link runs: opens the microphone and the capture path as the
   * start does. A refusal leaves the link and its playback running, without the microphone.
   */
  async startCapture(): Promise<void> {
    if (this.stopped || this.stream || this.openingCapture) return;
    this.openingCapture = true;
    try {
      try {
        await this.openMicrophone();
      } catch (error) {
        this.closeCapture();
        throw error;
      }
      this.collectAudio = true;
      this.notify('现场收音已开启');
    } finally {
      this.openingCapture = false;
    }
  }

  /** Turns live capture off while the link runs; the utterance being collected is dropped. */
  stopCapture(): void {
    if (this.stopped || !this.stream) return;
    this.closeCapture();
    this.collectAudio = false;
    this.notify('现场收音已关闭，播报照常进行');
  }

  private closeCapture(): void {
    const open = this.capturePath !== null;
    this.capturePath?.close();
    this.capturePath = null;
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    this.resetCapture();
    this.cutter = null;
    if (this.stalled) {
      this.stalled = false;
      this.options.captureStalled?.(false);
    }
    if (open) this.options.capturing?.(null);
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

  private setTracksEnabled(enabled: boolean): void {
    for (const track of this.stream?.getTracks() ?? []) track.enabled = enabled;
  }

  private resetCapture(): void {
    this.cutter?.reset();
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
        this.audio?.pause();
        this.resetCapture();
        this.notify(failureText(error));
        await this.stop();
      }
    } finally {
      this.polling = false;
      this.env.clearTimeout(watchdog);
      if (this.watchdog === watchdog) this.watchdog = null;
      if (!this.stopped) {
        this.watchFrames();
        this.pollTimer = this.env.setTimeout(() => void this.poll(), POLL_PAUSE_MS);
      }
    }
  }

  /** Tells the panel when microphone blocks have stopped arriving; playback goes on regardless. */
  private watchFrames(): void {
    if (!this.capturePath || this.stalled) return;
    if (this.env.now() - this.lastFrameAt <= FRAME_GAP_MS) return;
    this.stalled = true;
    this.options.captureStalled?.(true);
  }

  private async pollSteps(): Promise<void> {
    const lease = await this.api.postVoiceMicrophone(this.id, this.command('claim'), this.signal);
    if (this.stopped) return;
    this.state = lease;
    const status = this.options.status();
    const floorOpen =
      (status === 'running' || status === 'preparing') && !lease.participantId && !lease.playing && !this.cue;
    this.setTracksEnabled(floorOpen);

    const cue = this.cue;
    if (cue) {
      if (status === 'paused' || status === 'stopped') {
        const positionMs = this.position();
        this.audio?.pause();
        this.clearCue(cue);
        if (status === 'paused') {
          this.pausedCue = cue;
          await this.playback(() => this.sendPlayback('progress', cue, positionMs));
        }
        this.notify('场次已暂停，播放位置已保留');
      } else {
        await this.playback(async () => {
          if (this.stopped || this.cue !== cue) return;
          await this.sendPlayback('renew', cue, this.position());
        });
      }
    }

    const paused = this.pausedCue;
    if (paused && (status === 'running' || status === 'preparing')) {
      await this.retry(paused.audioId);
      if (this.pausedCue === paused) this.pausedCue = null;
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
      const claimed = await this.playback(async () => {
        if (this.stopped || this.cue) return null;
        return (await this.api.postVoicePlayback(this.id, this.command('claim'), this.signal)) as Cue | null;
      });
      if (claimed && claimed.audioId && !this.stopped && !this.cue) {
        this.cue = claimed;
        this.resetCapture();
        void this.play(claimed);
      }
    }
  }

  /** A playback report for `cue`; `cancellable` false for the final reports of stop. */
  private sendPlayback(operation: string, cue: Cue, positionMs: number, cancellable = true) {
    return this.api.postVoicePlayback(
      this.id,
      { ...this.command(operation), audioId: cue.audioId, audioLeaseToken: cue.leaseToken, positionMs },
      cancellable ? this.signal : undefined,
    );
  }

  async play(cue: Cue): Promise<void> {
    try {
      const message = this.options.messages().find((m) => m.messageId === cue.messageId);
      let data: Blob;
      if (message?.audioAsset) {
        const url = message.audioAsset.assetId ? this.fixedAudio.get(message.audioAsset.assetId) : undefined;
        if (!url) throw new Error('固定录音尚未准备，不能开始播放');
        const reply = await this.env.fetchLocal(url, this.signal);
        if (!reply.ok) throw new Error('本机固定录音读取失败');
        data = await reply.blob();
      } else {
        const command = this.command('state');
        const body = JSON.stringify({ ...command, audioId: cue.audioId, audioLeaseToken: cue.leaseToken });
        const reply = await this.api.uploadVoiceData(this.id, 'audio', body, command, this.signal);
        data = await reply.blob();
      }
      if (this.stopped || this.cue !== cue) return;
      const url = this.env.createObjectURL(data);
      this.releaseAudio();
      const audio = this.env.createAudio(url);
      this.url = url;
      this.audio = audio;
      audio.currentTime = cue.positionMs / 1000;
      audio.onended = () => void this.finish(cue, 'finished');
      audio.onerror = () => void this.finish(cue, 'failed');
      await audio.play();
      if (!this.stopped && this.cue === cue) this.notify('DM 正在播报公开话术');
    } catch (error) {
      if (this.stopped || this.cue !== cue) return;
      this.notify(failureText(error));
      await this.finish(cue, 'failed');
    }
  }

  async finish(cue: Cue, outcome: 'finished' | 'failed'): Promise<void> {
    try {
      await this.playback(async () => {
        if (this.stopped || this.cue !== cue) return;
        await this.sendPlayback(outcome, cue, this.position());
        this.clearCue(cue);
        this.notify(outcome === 'finished' ? '播报完成，DM 持续采集中' : '播报失败，请处理后继续播报');
      });
    } catch (error) {
      if (this.stopped || (await this.handleConcurrentControl(error))) return;
      this.notify(failureText(error));
      await this.stop();
    }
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
      const lease = await this.api.postVoiceMicrophone(this.id, this.command('state'), this.signal);
      if (!lease?.dmToken || lease.dmOwner !== this.owner || lease.dmToken !== this.state?.dmToken) return false;
      this.state = lease;
      if (status === 'running') {
        this.resumeInterruptedCue();
        return true;
      }
      this.audio?.pause();
      this.setTracksEnabled(false);
      this.resetCapture();
      const cue = this.cue;
      if (cue) {
        const positionMs = this.position();
        this.pausedCue = cue;
        this.clearCue(cue);
        this.playback(() => this.sendPlayback('progress', cue, positionMs)).catch(() => undefined);
      }
      this.notify('场次已暂停，播放位置已保留');
      return true;
    } catch {
      return this.stopped;
    }
  }

  /**
   * The current line lost its playback lease while the session runs again (a pause and a resume
   * between two polls): keep the position, drop the line and have the service offer it again;
   * a later claim brings it back from the saved position.
   */
  private resumeInterruptedCue(): void {
    const cue = this.cue;
    if (!cue) return;
    const positionMs = this.position();
    this.clearCue(cue);
    this.playback(() => this.sendPlayback('progress', cue, positionMs)).catch(() => undefined);
    this.retry(cue.audioId).catch(() => undefined);
  }

  clearCue(cue: Cue): void {
    if (this.cue !== cue) return;
    this.releaseAudio();
    this.cue = null;
    this.resetCapture();
  }

  private releaseAudio(): void {
    const audio = this.audio;
    if (audio) {
      audio.pause();
      audio.onended = null;
      audio.onerror = null;
      audio.release();
    }
    this.audio = null;
    if (this.url !== null) this.env.revokeObjectURL(this.url);
    this.url = null;
  }

  retry(audioId: string): Promise<void> {
    return this.simpleStep('retry', audioId);
  }

  replay(audioId: string): Promise<void> {
    return this.simpleStep('replay', audioId);
  }

  cancel(audioId: string): Promise<void> {
    return this.playback(async () => {
      if (this.stopped) return;
      const current = this.cue;
      await this.api.postVoicePlayback(this.id, { ...this.command('cancel'), audioId }, this.signal);
      if (current && current.audioId === audioId) this.clearCue(current);
    });
  }

  private simpleStep(operation: string, audioId: string): Promise<void> {
    return this.playback(async () => {
      if (this.stopped) return;
      await this.api.postVoicePlayback(this.id, { ...this.command(operation), audioId }, this.signal);
    });
  }

  /** One utterance-capture step per block of microphone samples. */
  capture(frame: Float32Array): void {
    if (!this.capturePath) return;
    this.options.level?.(frame);
    this.lastFrameAt = this.env.now();
    if (this.stalled) {
      this.stalled = false;
      this.options.captureStalled?.(false);
    }
    const cutter = this.cutter;
    if (!cutter) return;
    const lease = this.state;
    if (
      this.stopped ||
      !lease ||
      lease.participantId ||
      this.cue ||
      lease.playing ||
      this.options.status() !== 'running'
    ) {
      cutter.reset();
      return;
    }
    cutter.followGeneration(lease.captureGeneration ?? 0);
    if (!cutter.append(frame)) return;
    if (this.queuedSegments >= MAX_QUEUED_UTTERANCES) {
      this.notify('语音处理积压，采集已停止，请重新开启');
      void this.stop();
      return;
    }
    this.queuedSegments++;
    const utterance = cutter.take();
    const command = this.command('state');
    const key = this.env.uuid();
    void this.processing.run(() => this.fileUtterance(utterance, command, key));
  }

  private async fileUtterance(utterance: Int16Array, command: VoiceCommand, key: string): Promise<void> {
    if (this.stopped) return;
    try {
      const text = await withTimeLimit(
        this.signal,
        TRANSCRIBE_TIME_LIMIT_MS,
        this.env,
        UPLOAD_TIMEOUT_MESSAGE,
        async (signal) => {
          const reply = await this.api.uploadVoiceData(
            this.id,
            'transcribe',
            littleEndianBytes(utterance) as BodyInit,
            command,
            signal,
          );
          const envelope = (await reply.json()) as { data?: { text?: unknown } } | null;
          const raw = envelope?.data?.text;
          return typeof raw === 'string' ? raw.trim() : '';
        },
      );
      // Filed by the outbox, which retries a failed filing with the same key.
      if (text && !this.stopped) this.outbox.add(key, text, command);
    } catch (error) {
      if (!this.stopped) this.notify(failureText(error));
    } finally {
      this.queuedSegments--;
    }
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
    this.releaseAudio();
    this.closeCapture();
    const unsent = this.outbox.close();
    if (unsent.length > 0) this.options.unsent?.(unsent.map(({ key, text }) => ({ key, text })));
    this.options.inputsWaiting?.(0);

    if (this.state === null) {
      await released;
      return;
    }
    const handedBack = this.playback(async () => {
      if (cue) {
        await this.sendPlayback('progress', cue, positionMs, false).catch(() => undefined);
        await this.api
          .postVoicePlayback(
            this.id,
            { ...this.command('failed'), audioId: cue.audioId, audioLeaseToken: cue.leaseToken },
            undefined,
          )
          .catch(() => undefined);
      }
      await this.api.postVoiceMicrophone(this.id, this.command('release'), undefined).catch(() => undefined);
    });
    await Promise.all([released, handedBack]);
  }
}
