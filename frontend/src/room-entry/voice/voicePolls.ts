// The voice link's pacing: one poll at a time, the next about 700 ms after the previous one
// ended, each watched by a 40 s watchdog. It runs on its own timer, whatever the microphone does;
// what one poll does is the queue turn's business.
import type { VoiceEnvironment } from './voicePorts';

export const POLL_PAUSE_MS = 700;
export const WATCHDOG_MS = 40_000;

export interface PollHooks {
  stopped(): boolean;
  /** One poll's work. */
  turn(): Promise<void>;
  /** Whether a failure of the turn only means that the session changed under the link. */
  taken(error: unknown): Promise<boolean>;
  /** A failure not taken: the link gives up. */
  failed(error: unknown): Promise<void>;
  /** A poll has not ended within the watchdog's time. */
  timedOut(): void;
  /** A poll ended and the link goes on (the next one is armed right after). */
  ended(): void;
}

export class VoicePolls {
  polling = false;

  private timer: unknown = null;
  private watchdog: unknown = null;

  constructor(
    private readonly env: VoiceEnvironment,
    private readonly hooks: PollHooks,
  ) {}

  // The awaits of a poll and of its turn decide where the start's first poll stands when the
  // media preparation beside it ends (see VoiceLifecycle.start). With media ready at once, as in
  // the unit tests, one await more or less moves the first claim from the next paced poll to the
  // start itself.
  async poll(): Promise<void> {
    const { env, hooks } = this;
    if (hooks.stopped() || this.polling) return;
    env.clearTimeout(this.timer);
    this.timer = null;
    this.polling = true;
    const watchdog = env.setTimeout(() => {
      if (!hooks.stopped()) hooks.timedOut();
    }, WATCHDOG_MS);
    this.watchdog = watchdog;
    try {
      await hooks.turn();
    } catch (error) {
      if (!hooks.stopped() && !(await hooks.taken(error))) await hooks.failed(error);
    } finally {
      this.polling = false;
      env.clearTimeout(watchdog);
      if (this.watchdog === watchdog) this.watchdog = null;
      if (!hooks.stopped()) {
        hooks.ended();
        this.timer = env.setTimeout(() => void this.poll(), POLL_PAUSE_MS);
      }
    }
  }

  /** The link stops: no next poll, and the running poll's watchdog is off. */
  cancel(): void {
    this.env.clearTimeout(this.watchdog);
    this.env.clearTimeout(this.timer);
    this.watchdog = null;
    this.timer = null;
  }
}
