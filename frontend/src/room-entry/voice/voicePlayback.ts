// The AI host's queued lines, played one at a time: claims the next line, fetches its audio
// (the session's fixed recordings from the host's cache, generated speech from the service),
// plays it, renews its playback lease and reports its outcome. Playback requests go out one
// after another, each caller getting its own outcome.
import { failureText, httpStatusOf } from '../failure';
import type { Cue, Message } from '../types';
import type { LinkContext } from './linkContext';
import { SerialChain } from './serialChain';
import type { VoiceCapture } from './voiceCapture';
import type { VoiceConflict } from './voiceConflict';
import type { AudioLike } from './voicePorts';

export const LINE_FINISHED_COLLECTING = '播报完成，DM 持续采集中';
export const LINE_FINISHED_NOT_COLLECTING = '播报完成，现场收音未启用';
export const LINE_FAILED = '播报失败，请处理后继续播报';

export class VoicePlayback {
  cue: Cue | null = null;
  pausedCue: Cue | null = null;
  readonly fixedAudio = new Map<string, string>();

  private audio: AudioLike | null = null;
  private url: string | null = null;
  private readonly tail = new SerialChain();

  constructor(
    private readonly link: LinkContext,
    private readonly messages: () => Message[],
    /** Told when a line is taken up or dropped; its use decides the notice at a line's end. */
    private readonly microphone: VoiceCapture,
    /** Tells a refusal of a final report that only means the session changed under the link. */
    private readonly conflict: VoiceConflict,
  ) {}

  /** Queues one playback request behind the previous ones; the caller gets its own outcome. */
  run<T>(step: () => Promise<T>): Promise<T> {
    return this.tail.run(step);
  }

  position(): number {
    const start = this.cue?.positionMs ?? 0;
    const played = this.audio ? Math.floor(this.audio.currentTime * 1000) : 0;
    return Math.max(start, played);
  }

  /** Pauses the element playing, if any, without giving up the line. */
  pauseAudio(): void {
    this.audio?.pause();
  }

  /** Takes up a line just claimed and starts playing it. */
  take(cue: Cue): void {
    this.cue = cue;
    this.link.memory.saveCue(cue, cue.positionMs);
    this.microphone.lineChanged(this.cue !== null);
    void this.play(cue);
  }

  /** A playback report for `cue`; `cancellable` false for the final reports of stop. */
  send(operation: string, cue: Cue, positionMs: number, cancellable = true) {
    return this.link.api.postVoicePlayback(
      this.link.id,
      { ...this.link.lease.command(operation), audioId: cue.audioId, audioLeaseToken: cue.leaseToken, positionMs },
      cancellable ? this.link.signal : undefined,
    );
  }

  /** Renews the playback lease of the line playing; the service keeps the position it carries. */
  renew(cue: Cue): Promise<void> {
    return this.run(async () => {
      if (this.link.stopped() || this.cue !== cue) return;
      await this.send('renew', cue, this.position());
    });
  }

  async play(cue: Cue): Promise<void> {
    const { api, env, id, signal } = this.link;
    try {
      const message = this.messages().find((m) => m.messageId === cue.messageId);
      let data: Blob;
      if (message?.audioAsset) {
        const url = message.audioAsset.assetId ? this.fixedAudio.get(message.audioAsset.assetId) : undefined;
        if (!url) throw new Error('固定录音尚未准备，不能开始播放');
        const reply = await env.fetchLocal(url, signal);
        if (!reply.ok) throw new Error('本机固定录音读取失败');
        data = await reply.blob();
      } else {
        const command = this.link.lease.command('state');
        const body = JSON.stringify({ ...command, audioId: cue.audioId, audioLeaseToken: cue.leaseToken });
        const reply = await api.uploadVoiceData(id, 'audio', body, command, signal);
        data = await reply.blob();
      }
      if (this.link.stopped() || this.cue !== cue) return;
      const url = env.createObjectURL(data);
      this.releaseAudio();
      const audio = env.createAudio(url);
      this.url = url;
      this.audio = audio;
      audio.currentTime = cue.positionMs / 1000;
      audio.onended = () => void this.finish(cue, 'finished');
      audio.onerror = () => void this.finish(cue, 'failed');
      await audio.play();
      if (!this.link.stopped() && this.cue === cue) this.link.notify('DM 正在播报公开话术');
    } catch (error) {
      if (this.link.stopped() || this.cue !== cue) return;
      this.link.notify(failureText(error));
      await this.finish(cue, 'failed');
    }
  }

  async finish(cue: Cue, outcome: 'finished' | 'failed'): Promise<void> {
    try {
      await this.run(async () => {
        if (this.link.stopped() || this.cue !== cue) return;
        await this.send(outcome, cue, this.position());
        this.link.memory.clearCue(cue.audioId);
        this.clear(cue);
        this.link.notify(this.outcomeNotice(outcome));
      });
    } catch (error) {
      // A final report refused: the link ends, unless the session only changed under it.
      if (this.link.stopped() || (await this.conflict.take(error, this))) return;
      this.link.notify(failureText(error));
      await this.link.stop();
    }
  }

  private outcomeNotice(outcome: 'finished' | 'failed'): string {
    if (outcome === 'failed') return LINE_FAILED;
    return this.microphone.wanted ? LINE_FINISHED_COLLECTING : LINE_FINISHED_NOT_COLLECTING;
  }

  /** The session was paused under the current line: keep its position and drop it. */
  park(): void {
    const cue = this.cue;
    if (!cue) return;
    const positionMs = this.position();
    this.pausedCue = cue;
    this.link.memory.saveCue(cue, positionMs);
    this.clear(cue);
    this.run(() => this.send('progress', cue, positionMs)).catch(() => undefined);
  }

  /**
   * The current line lost its playback lease while the session runs again (a pause and a resume
   * between two polls): keep the position, drop the line and have the service offer it again;
   * a later claim brings it back from the saved position.
   */
  requeue(): void {
    const cue = this.cue;
    if (!cue) return;
    const positionMs = this.position();
    this.clear(cue);
    this.link.memory.saveCue(cue, positionMs);
    this.run(() => this.send('progress', cue, positionMs)).catch(() => undefined);
    this.retry(cue.audioId).then(
      () => this.link.memory.clearCue(cue.audioId),
      () => undefined,
    );
  }

  clear(cue: Cue): void {
    if (this.cue !== cue) return;
    this.releaseAudio();
    this.cue = null;
    this.microphone.lineChanged(this.cue !== null);
  }

  releaseAudio(): void {
    const audio = this.audio;
    if (audio) {
      audio.pause();
      audio.onended = null;
      audio.onerror = null;
      audio.release();
    }
    this.audio = null;
    if (this.url !== null) this.link.env.revokeObjectURL(this.url);
    this.url = null;
  }

  /** The link stops while `cue` plays: its position is saved and the line given up as failed. */
  async handBack(cue: Cue, positionMs: number): Promise<void> {
    // Kept, so that the next link of the session offers the line again from here.
    this.link.memory.saveCue(cue, positionMs);
    await this.send('progress', cue, positionMs, false).catch(() => undefined);
    await this.link.api
      .postVoicePlayback(
        this.link.id,
        { ...this.link.lease.command('failed'), audioId: cue.audioId, audioLeaseToken: cue.leaseToken },
        undefined,
      )
      .catch(() => undefined);
  }

  retry(audioId: string): Promise<void> {
    return this.simpleStep('retry', audioId);
  }

  replay(audioId: string): Promise<void> {
    return this.simpleStep('replay', audioId);
  }

  cancel(audioId: string): Promise<void> {
    return this.run(async () => {
      if (this.link.stopped()) return;
      const current = this.cue;
      await this.link.api.postVoicePlayback(
        this.link.id,
        { ...this.link.lease.command('cancel'), audioId },
        this.link.signal,
      );
      this.link.memory.clearCue(audioId);
      if (current && current.audioId === audioId) this.clear(current);
    });
  }

  /**
   * The line an earlier link of this session held when it went away (a crash, a closed window, a
   * sign-out): handed back under its playback lease, without a position, so that the service
   * keeps the one its last renewal carried, and put back in the queue, so that the next claim
   * brings it back from there. While the session is paused it waits as the paused line.
   */
  resumeKept(cue: Cue, paused: () => boolean): Promise<void> {
    return this.run(async () => {
      if (this.link.stopped()) return;
      const { api, id, lease, signal } = this.link;
      const failed = { ...lease.command('failed'), audioId: cue.audioId, audioLeaseToken: cue.leaseToken };
      await api.postVoicePlayback(id, failed, signal).catch(() => undefined);
      try {
        await this.link.api.postVoicePlayback(
          this.link.id,
          { ...this.link.lease.command('retry'), audioId: cue.audioId },
          this.link.signal,
        );
        this.link.memory.clearCue(cue.audioId);
      } catch (error) {
        // Refused while paused: the poll retries it once the session runs. Refused otherwise:
        // the line was finished or dropped meanwhile. Any other failure keeps it for a later link.
        if (this.link.stopped()) return;
        if (paused()) this.pausedCue = cue;
        else if (httpStatusOf(error) === 409) this.link.memory.clearCue(cue.audioId);
      }
    });
  }

  private simpleStep(operation: string, audioId: string): Promise<void> {
    return this.run(async () => {
      if (this.link.stopped()) return;
      await this.link.api.postVoicePlayback(
        this.link.id,
        { ...this.link.lease.command(operation), audioId },
        this.link.signal,
      );
    });
  }
}
