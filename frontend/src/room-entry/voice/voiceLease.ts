// The voice lease of one session: who holds the room's microphone and playback, and the
// command every voice request carries to show it.
import type { LeaseRecord, VoiceCommand } from '../types';
import type { VoiceApi } from './voicePorts';

/**
 * Per session, the lease of the newest link made on this page. Every link of a session shows the
 * service the same owner, so the lease a newer link claims is the one an older link would give
 * back: an older link that stops after a newer one was made leaves the release to it.
 */
const newestLeases = new Map<number, VoiceLease>();

export class VoiceLease {
  /** The last lease record the service granted this link, null before the first claim. */
  state: LeaseRecord | null = null;

  constructor(
    private readonly api: VoiceApi,
    private readonly id: number,
    readonly owner: string,
  ) {
    newestLeases.set(id, this);
  }

  command(operation: string): VoiceCommand {
    return {
      operation,
      owner: this.owner,
      leaseToken: this.state?.dmToken ?? '',
      captureGeneration: this.state?.captureGeneration ?? 0,
    };
  }

  /** Claims or renews the lease; the caller decides whether to keep the record. */
  claim(signal: AbortSignal): Promise<LeaseRecord> {
    return this.api.postVoiceMicrophone(this.id, this.command('claim'), signal);
  }

  /** Reads the lease as the service holds it now. */
  check(signal: AbortSignal): Promise<LeaseRecord> {
    return this.api.postVoiceMicrophone(this.id, this.command('state'), signal);
  }

  /** Whether `record` is still the lease this link holds. */
  holds(record: LeaseRecord | null | undefined): boolean {
    return Boolean(record?.dmToken) && record?.dmOwner === this.owner && record?.dmToken === this.state?.dmToken;
  }

  /** Gives the lease back, unless a newer link of the session holds it; never cancelled, never failing. */
  release(): Promise<unknown> {
    if (newestLeases.get(this.id) !== this) return Promise.resolve();
    return this.api.postVoiceMicrophone(this.id, this.command('release'), undefined).catch(() => undefined);
  }
}
