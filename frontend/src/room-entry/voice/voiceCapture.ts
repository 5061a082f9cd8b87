// What is said in the room: opens the microphone and its capture graph, cuts the blocks of
// samples into utterances while the floor is open, has each transcribed and files the text as
// voice input through the outbox. Tells the panel the input level and when blocks stop coming.
import { failureText } from '../failure';
import type { SessionStatus, VoiceCommand } from '../types';
import { SerialChain } from './serialChain';
import { withTimeLimit } from './timeLimit';
import { littleEndianBytes, UtteranceCutter } from './utteranceCutter';
import { FILING_TIME_LIMIT_MS, VoiceInputOutbox } from './voiceInputOutbox';
import type { LinkContext, VoiceLinkEvents } from './linkContext';
import type { CapturePath, MicrophoneLike, UnsentInput } from './voicePorts';

export const MAX_QUEUED_UTTERANCES = 3;
/** Without a microphone block for this long the capture counts as stalled. */
export const FRAME_GAP_MS = 3_000;
/** Time limit of one transcription upload. */
export const TRANSCRIBE_TIME_LIMIT_MS = 30_000;
export const UPLOAD_TIMEOUT_MESSAGE = '语音上传超时';
export const FILING_TIMEOUT_MESSAGE = '语音输入提交超时';
/** The notice of a filed voice input starts with this, then the text. */
export const FILED_VOICE_PREFIX = '现场语音已保存：';

export type CaptureEvents = Pick<
  VoiceLinkEvents,
  'capturing' | 'level' | 'captureStalled' | 'inputsWaiting' | 'inputFiled'
>;

export class VoiceCapture {
  queuedSegments = 0;
  /** The microphone is in use: from the start, or from `turnOn` until `turnOff`. */
  wanted: boolean;

  private stream: MicrophoneLike | null = null;
  private path: CapturePath | null = null;
  private opening = false;
  private cutter: UtteranceCutter | null = null;
  private lastFrameAt = 0;
  private stalled = false;
  /** A line of the AI host is held (the room is not speaking then). */
  private lineHeld = false;
  private readonly processing = new SerialChain();
  private readonly outbox: VoiceInputOutbox;

  constructor(
    private readonly link: LinkContext,
    private readonly status: () => SessionStatus | undefined,
    private readonly events: CaptureEvents,
    wanted: boolean,
  ) {
    this.wanted = wanted;
    const { api, env, id } = link;
    this.outbox = new VoiceInputOutbox({
      send: (input) =>
        withTimeLimit(link.signal, FILING_TIME_LIMIT_MS, env, FILING_TIMEOUT_MESSAGE, (signal) =>
          api.postVoiceInput(id, input.command ?? link.lease.command('state'), input.key, input.text, signal),
        ).then(() => undefined),
      setTimeout: (callback, ms) => env.setTimeout(callback, ms),
      clearTimeout: (handle) => env.clearTimeout(handle),
      filed: (input) => {
        link.memory.removeInput(input.key);
        events.inputFiled(input.key);
        link.notify(`${FILED_VOICE_PREFIX}${input.text}`, 'filed');
      },
      failed: (_input, error) => {
        if (!link.stopped()) link.notify(failureText(error));
      },
      waiting: (count) => events.inputsWaiting(count),
    });
  }

  /** The microphone is open, or being opened. */
  get busy(): boolean {
    return this.stream !== null || this.opening;
  }

  get hasMicrophone(): boolean {
    return this.stream !== null;
  }

  async open(): Promise<void> {
    this.link.notify('正在申请现场麦克风权限…');
    const stream = await this.link.env.openMicrophone();
    if (this.link.stopped()) {
      for (const track of stream.getTracks()) track.stop();
      throw new Error('语音采集已取消');
    }
    this.stream = stream;
    const path = await this.link.env.openCapture(stream, (frame) => this.frame(frame));
    if (this.link.stopped()) {
      path.close();
      throw new Error('语音采集已取消');
    }
    this.path = path;
    this.cutter = new UtteranceCutter(path.sampleRate);
    this.lastFrameAt = this.link.env.now();
    this.events.capturing(path.sampleRate);
  }

  /**
   * Turns live capture on while the link runs: opens the microphone and the capture path as the
   * start does. A refusal leaves everything closed and the link running without the microphone.
   */
  async turnOn(): Promise<void> {
    if (this.link.stopped() || this.busy) return;
    this.opening = true;
    try {
      await this.open();
    } catch (error) {
      this.close();
      throw error;
    } finally {
      this.opening = false;
    }
    this.wanted = true;
    this.link.notify('现场收音已开启');
  }

  /** Turns live capture off while the link runs; the utterance being collected is dropped. */
  turnOff(): void {
    if (this.link.stopped() || !this.hasMicrophone) return;
    this.close();
    this.wanted = false;
    this.link.notify('现场收音已关闭，播报照常进行');
  }

  /** A line of the AI host was taken up or dropped: speech collected meanwhile is not the room's. */
  lineChanged(held: boolean): void {
    this.lineHeld = held;
    this.reset();
  }

  close(): void {
    const open = this.path !== null;
    this.path?.close();
    this.path = null;
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    this.reset();
    this.cutter = null;
    if (this.stalled) {
      this.stalled = false;
      this.events.captureStalled(false);
    }
    if (open) this.events.capturing(null);
  }

  /** Files again, under the lease held now, the inputs that earlier links of the session left. */
  refileKept(): void {
    for (const input of this.link.memory.inputs()) this.outbox.add(input.key, input.text, null);
  }

  /** Stops filing; returns the recognised inputs never confirmed as filed. */
  closeOutbox(): UnsentInput[] {
    return this.outbox.close().map(({ key, text }) => ({ key, text }));
  }

  setTracksEnabled(enabled: boolean): void {
    for (const track of this.stream?.getTracks() ?? []) track.enabled = enabled;
  }

  /** Drops the utterance being collected. */
  reset(): void {
    this.cutter?.reset();
  }

  /** Tells the panel when microphone blocks have stopped arriving; playback goes on regardless. */
  watchFrames(): void {
    if (!this.path || this.stalled) return;
    if (this.link.env.now() - this.lastFrameAt <= FRAME_GAP_MS) return;
    this.stalled = true;
    this.events.captureStalled(true);
  }

  /** One utterance-capture step per block of microphone samples. */
  frame(frame: Float32Array): void {
    if (!this.path) return;
    this.events.level(frame);
    this.lastFrameAt = this.link.env.now();
    if (this.stalled) {
      this.stalled = false;
      this.events.captureStalled(false);
    }
    const cutter = this.cutter;
    if (!cutter) return;
    const lease = this.link.lease.state;
    if (
      this.link.stopped() ||
      !lease ||
      lease.participantId ||
      this.lineHeld ||
      lease.playing ||
      this.status() !== 'running'
    ) {
      cutter.reset();
      return;
    }
    cutter.followGeneration(lease.captureGeneration ?? 0);
    if (!cutter.append(frame)) return;
    if (this.queuedSegments >= MAX_QUEUED_UTTERANCES) {
      this.link.notify('语音处理积压，采集已停止，请重新开启');
      void this.link.stop();
      return;
    }
    this.queuedSegments++;
    const utterance = cutter.take();
    const command = this.link.lease.command('state');
    const key = this.link.env.uuid();
    void this.processing.run(() => this.file(utterance, command, key));
  }

  /**
   * Whether speech cut under `command` is still the room's: the session still runs and the floor
   * has not changed since. An utterance waiting behind others is dropped without a word once
   * this no longer holds, as the service would refuse it.
   */
  private stillCurrent(command: VoiceCommand): boolean {
    const lease = this.link.lease.state;
    return (
      this.status() === 'running' &&
      !!lease &&
      !lease.participantId &&
      (lease.captureGeneration ?? 0) === command.captureGeneration
    );
  }

  private async file(utterance: Int16Array, command: VoiceCommand, key: string): Promise<void> {
    const { api, env, id } = this.link;
    try {
      if (this.link.stopped() || !this.stillCurrent(command)) return;
      const text = await withTimeLimit(
        this.link.signal,
        TRANSCRIBE_TIME_LIMIT_MS,
        env,
        UPLOAD_TIMEOUT_MESSAGE,
        async (signal) => {
          const reply = await api.uploadVoiceData(
            id,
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
      // Filed by the outbox, which retries a failed filing with the same key; kept in local
      // storage until the service has it, so that a later link files it if this one cannot.
      if (text && !this.link.stopped()) {
        this.link.memory.addInput({ key, text });
        this.outbox.add(key, text, command);
      }
    } catch (error) {
      if (!this.link.stopped()) this.link.notify(failureText(error));
    } finally {
      this.queuedSegments--;
    }
  }
}
