// A refusal with 409 on the current line: the session may have been paused, stopped or paused
// and resumed under the link. The runtime and the lease are read again to tell that apart from a
// real failure; a pause keeps the line's position, a resume has the line offered again from it.
import { httpStatusOf } from '../failure';
import type { Cue, SessionStatus } from '../types';
import type { LinkContext } from './linkContext';
import type { VoiceCapture } from './voiceCapture';

export const SESSION_ENDED_MESSAGE = '本场已结束，采集和播放已停止';
export const SESSION_PAUSED_MESSAGE = '场次已暂停，播放位置已保留';

/** The line being played, as the settling of a conflict acts on it. */
export interface HeldLine {
  readonly cue: Cue | null;
  pauseAudio(): void;
  /** Keeps the line's position and drops it while the session is paused. */
  park(): void;
  /** Keeps the line's position and has the service offer it again. */
  requeue(): void;
}

export class VoiceConflict {
  constructor(
    private readonly link: LinkContext,
    private readonly microphone: VoiceCapture,
  ) {}

  /**
   * Whether a failure only means that the session was paused or stopped under the link; a pause
   * or resume is settled on `player`'s current line.
   */
  async take(error: unknown, player: HeldLine): Promise<boolean> {
    if (httpStatusOf(error) !== 409) return false;
    const { link } = this;
    try {
      const snapshot = await link.api.getGameSessionRuntime(link.id);
      if (link.stopped()) return true;
      const status = snapshot?.session?.status;
      if (status === 'stopped') {
        link.notify(SESSION_ENDED_MESSAGE);
        await link.end();
        return true;
      }
      if (status !== 'paused' && !(status === 'running' && player.cue)) return false;
      const lease = await link.lease.check(link.signal);
      if (!link.lease.holds(lease)) return false;
      link.lease.state = lease;
      this.settle(status, player);
      return true;
    } catch {
      return link.stopped();
    }
  }

  /** The lease is still ours: resume from the saved position, or hold the line paused. */
  private settle(status: SessionStatus, player: HeldLine): void {
    const { link, microphone } = this;
    if (status === 'running') {
      player.requeue();
      return;
    }
    player.pauseAudio();
    microphone.setTracksEnabled(false);
    microphone.reset();
    player.park();
    link.notify(SESSION_PAUSED_MESSAGE);
  }
}
