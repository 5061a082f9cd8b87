// A refusal with 409 on the current line: the session may have been paused, stopped or paused
// and resumed under the link. The runtime and the lease are read again to tell that apart from a
// real failure; a pause keeps the line's position, a resume has the line offered again from it.
import { httpStatusOf } from '../failure';
import type { SessionStatus } from '../types';
import type { VoiceCapture } from './voiceCapture';
import type { VoicePlayback } from './voicePlayback';
import type { LinkContext } from './voicePorts';
import { SESSION_ENDED_MESSAGE, SESSION_PAUSED_MESSAGE } from './voiceQueueTurn';

export interface ConflictParts {
  link: LinkContext;
  player: VoicePlayback;
  microphone: VoiceCapture;
  /** Stops the link for good: the session is over. */
  end: () => Promise<void>;
}

export class VoiceConflict {
  constructor(private readonly parts: ConflictParts) {}

  /** Whether a failure only means that the session was paused or stopped under the link. */
  async take(error: unknown): Promise<boolean> {
    if (httpStatusOf(error) !== 409) return false;
    const { link } = this.parts;
    try {
      const snapshot = await link.api.getGameSessionRuntime(link.id);
      if (link.stopped()) return true;
      const status = snapshot?.session?.status;
      if (status === 'stopped') {
        link.notify(SESSION_ENDED_MESSAGE);
        await this.parts.end();
        return true;
      }
      if (status !== 'paused' && !(status === 'running' && this.parts.player.cue)) return false;
      const lease = await link.lease.check(link.signal);
      if (!link.lease.holds(lease)) return false;
      link.lease.state = lease;
      this.settle(status);
      return true;
    } catch {
      return link.stopped();
    }
  }

  /** The lease is still ours: resume from the saved position, or hold the line paused. */
  private settle(status: SessionStatus): void {
    const { link, player, microphone } = this.parts;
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
