// The voice link of one game session: holds the voice lease, renews it about every 700 ms,
// prepares the session's media through the host, claims and plays the AI host's queued lines
// one at a time, and with the microphone files what is said in the room as voice input.
// Its pacing (polls, lease renewal, watchdog) runs on its own timer whatever the microphone does.
// The lease, the capture, the 409 handling, the playback, one poll's turn and the polls are parts
// of their own, made here in that order, each from the ones before it; the link starts and stops
// them.
import { failureText } from '../failure';
import type { Cue, Message, SessionStatus } from '../types';
import { LEFT_LINES_WINDOW_MS, LeftLines } from './leftLines';
import { LinkState, type LinkContext, type VoiceLinkEvents } from './linkContext';
import { VoiceCapture } from './voiceCapture';
import { VoiceConflict } from './voiceConflict';
import { VoiceLease } from './voiceLease';
import { VoicePlayback } from './voicePlayback';
import { VoicePolls } from './voicePolls';
import type { VoiceServices } from './voicePorts';
import { VoiceQueueTurn } from './voiceQueueTurn';
import { memoryOnly, type VoiceSessionMemory } from './voiceSessionMemory';

export type { VoiceLinkEvents } from './linkContext';
export type {
  AudioLike,
  CapturePath,
  MediaHost,
  MicrophoneLike,
  UnsentInput,
  VoiceApi,
  VoiceEnvironment,
  VoiceServices,
} from './voicePorts';

/** The running count of the host's media preparation starts with this, then "n / m". */
export const PREPARATION_COUNT_PREFIX = '正在准备本场图片与录音 ';

/** The session as the page holds it now. */
export interface LinkSession {
  status(): SessionStatus | undefined;
  messages(): Message[];
}

export interface VoiceLinkOptions {
  id: number;
  packageHash: string;
  collectAudio: boolean;
  session: LinkSession;
  events: VoiceLinkEvents;
  /**
   * What the session's links keep for the next one (owner, line and position, inputs waiting);
   * without it the link keeps nothing beyond itself.
   */
  memory?: VoiceSessionMemory;
  /** The link carries on a session that an earlier link of this console ran when it went away. */
  resumed?: boolean;
  services: VoiceServices;
}

export class VoiceLink {
  readonly id: number;

  private readonly options: VoiceLinkOptions;
  private readonly life = new LinkState();
  private readonly memory: VoiceSessionMemory;
  private readonly lease: VoiceLease;
  private readonly microphone: VoiceCapture;
  private readonly player: VoicePlayback;
  private readonly polls: VoicePolls;

  constructor(options: VoiceLinkOptions) {
    const { id, session, events, services } = options;
    const { api, env } = services;
    this.options = options;
    this.id = id;
    const life = this.life;
    const memory = options.memory ?? memoryOnly(id);
    const lease = new VoiceLease(
      api,
      id,
      memory.owner(() => env.uuid()),
    );
    // The parts call `stop` and `end` only once the link is made: none of them acts while it is.
    const link: LinkContext = {
      ...{ id, api, env, lease, memory, signal: life.abort.signal },
      stopped: () => life.stopped,
      notify: (text, kind = 'notice') => events.notice({ kind, text }),
      stop: () => this.stop(),
      end: () => {
        life.over = true;
        return this.stop();
      },
    };
    const microphone = new VoiceCapture(link, session.status, events, options.collectAudio);
    const conflict = new VoiceConflict(link, microphone);
    const player = new VoicePlayback(link, session.messages, microphone, conflict);
    const leftLines = options.resumed ? new LeftLines(env.now() + LEFT_LINES_WINDOW_MS) : undefined;
    const prepared = () => life.prepared;
    const { status } = session;
    const turn = new VoiceQueueTurn({ link, player, microphone, status, queue: events.queue, prepared, leftLines });
    // A failure of a poll not taken as a pause or stop ends the link.
    this.polls = new VoicePolls(env, {
      stopped: () => life.stopped,
      turn: () => turn.run(),
      taken: (error) => conflict.take(error, player),
      failed: (error) => {
        player.pauseAudio();
        microphone.reset();
        link.notify(failureText(error));
        return link.stop();
      },
      timedOut: () => {
        link.notify('DM 连接超时，采集与播放已停止');
        void link.stop();
      },
      ended: () => microphone.watchFrames(),
    });
    this.memory = memory;
    this.lease = lease;
    this.microphone = microphone;
    this.player = player;
  }

  get stopped(): boolean {
    return this.life.stopped;
  }

  /** The microphone is in use: from the start, or from `startCapture` until `stopCapture`. */
  get collectAudio(): boolean {
    return this.microphone.wanted;
  }

  get owner(): string {
    return this.lease.owner;
  }

  get cue(): Cue | null {
    return this.player.cue;
  }

  get pausedCue(): Cue | null {
    return this.player.pausedCue;
  }

  get queuedSegments(): number {
    return this.microphone.queuedSegments;
  }

  /**
   * Claims the lease, carries on what an earlier link of the session left, opens the microphone
   * if wanted, replays a line if asked, and polls beside the host's media preparation; lines are
   * claimed once the media are ready. A failure stops the link and is thrown.
   */
  async start(replayAudioId?: string): Promise<void> {
    const { lease, microphone, player, polls } = this;
    lease.state = await lease.claim(this.life.abort.signal);
    if (this.stopped) {
      // Stopped while the claim was out: the lease just granted is given back at once.
      void lease.release();
      throw new Error('语音采集已取消');
    }
    this.carryOn();
    try {
      if (microphone.wanted) await microphone.open();
      if (replayAudioId !== undefined) await player.replay(replayAudioId);
      // This poll runs beside the preparation, not waited for: it renews the lease and shows the
      // queue. It claims a line only if it reads `prepared` after it is set; while it is still
      // out then, the poll started after the preparation returns at once and the claim waits
      // for the next paced poll.
      void polls.poll();
      await this.prepareAssets();
      if (this.stopped) throw new Error('语音准备已取消');
      this.life.prepared = true;
      void polls.poll();
      this.notify(
        microphone.wanted ? '现场收音、播放设备和本场固定录音已准备' : '播放设备和本场固定录音已准备，现场收音未启用',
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
    const kept = this.memory.cue();
    if (kept) void this.player.resumeKept(kept, () => this.options.session.status() === 'paused');
    this.microphone.refileKept();
  }

  private async prepareAssets(): Promise<void> {
    const { id, packageHash, events, services } = this.options;
    this.notify('正在校验并准备本机图片与录音缓存…');
    let table: Record<string, string>;
    try {
      table = await services.host.prepareSessionResources(id, packageHash, (completed, total) => {
        if (this.stopped) return;
        events.notice({ kind: 'progress', text: `${PREPARATION_COUNT_PREFIX}${completed} / ${total}` });
        events.progress(completed, total);
      });
    } catch (error) {
      // Stopping releases the media, which cancels the host's preparation under it.
      if (this.stopped) throw new Error('语音准备已取消', { cause: error });
      throw error;
    }
    if (this.stopped) throw new Error('语音准备已取消');
    for (const [assetId, url] of Object.entries(table ?? {})) this.player.fixedAudio.set(assetId, url);
  }

  private notify(text: string): void {
    this.options.events.notice({ kind: 'notice', text });
  }

  /** Turns live capture on while the link runs; a refusal leaves the link and its playback running. */
  startCapture(): Promise<void> {
    return this.microphone.turnOn();
  }

  /** Turns live capture off while the link runs; the utterance being collected is dropped. */
  stopCapture(): void {
    this.microphone.turnOff();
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

  /**
   * Cancels everything, releases the media, hands back the playing line with its position and
   * then the lease. Inputs still waiting stay kept for the next link of the session, unless the
   * session is over.
   */
  async stop(): Promise<void> {
    if (this.stopped) return;
    const { lease, player, microphone, polls, memory } = this;
    const { events, services } = this.options;
    this.life.stopped = true;
    this.life.abort.abort();
    player.fixedAudio.clear();
    events.closed();
    const released = services.host.releaseSessionResources().catch((error: unknown) => {
      this.notify(failureText(error));
    });

    polls.cancel();
    const cue = player.cue;
    const positionMs = cue ? player.position() : 0;
    player.releaseAudio();
    microphone.close();
    const unsent = microphone.closeOutbox();
    if (this.life.over) memory.forget();
    if (unsent.length > 0) events.unsent(unsent);
    events.inputsWaiting(0);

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
