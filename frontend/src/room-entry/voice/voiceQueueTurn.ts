// One poll of the voice link: renews the lease, opens or closes the floor to the microphone,
// keeps, pauses or resumes the current line, shows the queue, ends the link when the session is
// over and claims the next line when nothing plays.
import type { Cue, QueueItem, SessionStatus } from '../types';
import type { LeftLines } from './leftLines';
import type { LinkContext } from './linkContext';
import type { VoiceCapture } from './voiceCapture';
import { SESSION_ENDED_MESSAGE, SESSION_PAUSED_MESSAGE } from './voiceConflict';
import type { VoicePlayback } from './voicePlayback';

export interface QueueTurnParts {
  link: LinkContext;
  player: VoicePlayback;
  microphone: VoiceCapture;
  status: () => SessionStatus | undefined;
  /** The media are prepared: lines may be claimed. */
  prepared: () => boolean;
  queue: (items: QueueItem[]) => void;
  /** For a link that resumes the session: the lines an earlier link left behind. */
  leftLines?: LeftLines;
}

const unfinishedStates = new Set(['pending', 'playing', 'failed', 'interrupted']);

function sessionOver(status: SessionStatus | undefined, items: QueueItem[]): boolean {
  return status === 'stopped' || (status === 'completed' && !items.some((i) => unfinishedStates.has(i.status)));
}

export class VoiceQueueTurn {
  constructor(private readonly parts: QueueTurnParts) {}

  // Each await here is a promise job that the start's first poll spends before it reads
  // `prepared` (see VoicePolls.poll): keep their number and order.
  async run(): Promise<void> {
    const { link, player, microphone } = this.parts;
    const lease = await link.lease.claim(link.signal);
    if (link.stopped()) return;
    link.lease.state = lease;
    const status = this.parts.status();
    const floorOpen =
      (status === 'running' || status === 'preparing') && !lease.participantId && !lease.playing && !player.cue;
    microphone.setTracksEnabled(floorOpen);

    const cue = player.cue;
    if (cue) {
      if (status === 'paused' || status === 'stopped') {
        const positionMs = player.position();
        player.pauseAudio();
        player.clear(cue);
        if (status === 'paused') {
          player.pausedCue = cue;
          link.memory.saveCue(cue, positionMs);
          await player.run(() => player.send('progress', cue, positionMs));
        }
        link.notify(SESSION_PAUSED_MESSAGE);
      } else {
        await player.renew(cue);
      }
    }

    const paused = player.pausedCue;
    if (paused && (status === 'running' || status === 'preparing')) {
      await player.retry(paused.audioId);
      link.memory.clearCue(paused.audioId);
      if (player.pausedCue === paused) player.pausedCue = null;
    }

    const items = await link.api.getVoiceQueue(link.id, link.signal);
    if (link.stopped()) return;
    this.parts.queue(items ?? []);

    if (sessionOver(status, items ?? [])) {
      link.notify(SESSION_ENDED_MESSAGE);
      await link.end();
      return;
    }
    // Only a resumed link waits here, so the others' polls keep their number of steps.
    if (status === 'running' && this.parts.leftLines) await this.requeueLeftLines(items ?? []);
    if (this.parts.prepared() && !player.cue && !lease.participantId && !lease.playing && status !== 'paused') {
      await this.claim();
    }
  }

  /**
   * Asks again for the lines an earlier link left behind: refused while their playback lease
   * still runs, taken once it has run out; the next claim then brings them back.
   */
  private async requeueLeftLines(items: QueueItem[]): Promise<void> {
    const { link, player } = this.parts;
    const leftLines = this.parts.leftLines!;
    for (const audioId of leftLines.due(items, link.env.now(), player.cue?.audioId ?? null)) {
      try {
        await player.retry(audioId);
        leftLines.requeue(audioId);
      } catch {
        // Still under the lease of the link that went away: asked again at the next poll.
      }
    }
  }

  private async claim(): Promise<void> {
    const { link, player } = this.parts;
    const claimed = await player.run(async () => {
      if (link.stopped() || player.cue) return null;
      return (await link.api.postVoicePlayback(link.id, link.lease.command('claim'), link.signal)) as Cue | null;
    });
    if (claimed && claimed.audioId && !link.stopped() && !player.cue) player.take(claimed);
  }
}
