// The voice link of one game session: holds the voice lease, renews it about every 700 ms,
// prepares the session's media through the host, claims and plays the AI host's queued lines
// one at a time, and with the microphone files what is said in the room as voice input.
// Its pacing (polls, lease renewal, watchdog) runs on its own timer whatever the microphone does.
// The lease, the playback, the capture, the polls, one poll's turn, the 409 handling and the
// start and stop are parts of their own; the link only makes them and joins them.
import { failureText } from '../failure';
import type { Cue, LeaseRecord, Message, QueueItem, SessionStatus, VoiceCommand } from '../types';
import { VoiceCapture } from './voiceCapture';
import { VoiceConflict } from './voiceConflict';
import { VoiceLease } from './voiceLease';
import { LinkState, VoiceLifecycle } from './voiceLifecycle';
import { VoicePlayback } from './voicePlayback';
import { VoicePolls } from './voicePolls';
import type { LinkContext, MediaHost, UnsentInput, VoiceApi, VoiceEnvironment } from './voicePorts';
import { LEFT_LINES_WINDOW_MS, LeftLines } from './leftLines';
import { VoiceQueueTurn } from './voiceQueueTurn';
import { memoryOnly, type VoiceSessionMemory } from './voiceSessionMemory';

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

export { PREPARATION_COUNT_PREFIX } from './voiceLifecycle';
export { POLL_PAUSE_MS, WATCHDOG_MS } from './voicePolls';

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
  /** Told the key of every input the service confirmed as filed. */
  inputFiled?: (key: string) => void;
  /** Given, at stop, the recognised inputs that were never confirmed as filed. */
  unsent?: (inputs: UnsentInput[]) => void;
  /**
   * What the session's links keep for the next one (owner, line and position, inputs waiting);
   * without it the link keeps nothing beyond itself.
   */
  memory?: VoiceSessionMemory;
  /** The link carries on a session that an earlier link of this console ran when it went away. */
  resumed?: boolean;
  api: VoiceApi;
  host: MediaHost;
  env: VoiceEnvironment;
}

export class VoiceLink {
  readonly id: number;
  readonly packageHash: string;
  /** The microphone is in use: from the start, or from `startCapture` until `stopCapture`. */
  collectAudio: boolean;

  private readonly options: VoiceLinkOptions;
  private readonly life = new LinkState();
  private readonly lease: VoiceLease;
  private readonly player: VoicePlayback;
  private readonly microphone: VoiceCapture;
  private readonly conflict: VoiceConflict;
  private readonly polls: VoicePolls;
  private readonly lifecycle: VoiceLifecycle;

  constructor(options: VoiceLinkOptions) {
    this.options = options;
    this.id = options.id;
    this.packageHash = options.packageHash;
    this.collectAudio = options.collectAudio;
    const memory = options.memory ?? memoryOnly(options.id);
    const lease = new VoiceLease(
      options.api,
      options.id,
      memory.owner(() => options.env.uuid()),
    );
    this.lease = lease;
    const link: LinkContext = {
      id: options.id,
      api: options.api,
      env: options.env,
      lease,
      memory,
      signal: this.life.abort.signal,
      stopped: () => this.life.stopped,
      notify: (message) => this.notify(message),
    };
    // The session is over: the link stops and nothing of it is kept for another.
    const end = () => {
      this.life.over = true;
      return this.stop();
    };
    const player = new VoicePlayback(link, {
      messages: options.messages,
      cueChanged: () => this.microphone.reset(),
      collecting: () => this.collectAudio,
      reportFailed: async (error) => {
        if (this.stopped || (await this.conflict.take(error))) return;
        this.notify(failureText(error));
        await this.stop();
      },
    });
    const microphone = new VoiceCapture(link, {
      status: options.status,
      playing: () => player.cue !== null,
      overloaded: () => void this.stop(),
      capturing: options.capturing,
      level: options.level,
      captureStalled: options.captureStalled,
      inputsWaiting: options.inputsWaiting,
      inputFiled: options.inputFiled,
    });
    this.player = player;
    this.microphone = microphone;
    this.conflict = new VoiceConflict({ link, player, microphone, end });
    const { status, queue } = options;
    const leftLines = options.resumed ? new LeftLines(options.env.now() + LEFT_LINES_WINDOW_MS) : undefined;
    const prepared = () => this.prepared;
    const turn = new VoiceQueueTurn({ link, player, microphone, status, queue, prepared, end, leftLines });
    this.polls = this.pacedPolls(turn);
    const settings = { ...options, collectAudio: () => this.collectAudio };
    this.lifecycle = new VoiceLifecycle(settings, this.life, { lease, player, microphone, polls: this.polls, memory });
  }

  /** The polls on their own timer; a failure not taken as a pause or stop ends the link. */
  private pacedPolls(turn: VoiceQueueTurn): VoicePolls {
    const { player, microphone } = this;
    return new VoicePolls(this.options.env, {
      stopped: () => this.stopped,
      turn: () => turn.run(),
      taken: (error) => this.conflict.take(error),
      failed: (error) => {
        player.pauseAudio();
        microphone.reset();
        this.notify(failureText(error));
        return this.stop();
      },
      timedOut: () => {
        this.notify('DM 连接超时，采集与播放已停止');
        void this.stop();
      },
      ended: () => microphone.watchFrames(),
    });
  }

  get stopped(): boolean {
    return this.life.stopped;
  }

  get prepared(): boolean {
    return this.life.prepared;
  }

  get polling(): boolean {
    return this.polls.polling;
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

  start(replayAudioId?: string): Promise<void> {
    return this.lifecycle.start(replayAudioId);
  }

  prepareAssets(): Promise<void> {
    return this.lifecycle.prepareAssets();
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

  poll(): Promise<void> {
    return this.polls.poll();
  }

  play(cue: Cue): Promise<void> {
    return this.player.play(cue);
  }

  finish(cue: Cue, outcome: 'finished' | 'failed'): Promise<void> {
    return this.player.finish(cue, outcome);
  }

  /** Whether a failure only means that the session was paused or stopped under the link. */
  handleConcurrentControl(error: unknown): Promise<boolean> {
    return this.conflict.take(error);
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

  stop(): Promise<void> {
    return this.lifecycle.stop();
  }
}
