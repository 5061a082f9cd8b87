// What the voice link needs from outside (the service, the host's media cache, the machine's
// audio and clock, declared with the room's services) and what its parts share among themselves.
import type { VoiceApi, VoiceEnvironment } from '../services';
import type { VoiceLease } from './voiceLease';
import type { VoiceSessionMemory } from './voiceSessionMemory';

export type { AudioLike, CapturePath, MediaHost, MicrophoneLike, VoiceApi, VoiceEnvironment } from '../services';

export interface UnsentInput {
  key: string;
  text: string;
}

/** What the link's parts share: the session, the service, the machine, the lease, the link's life. */
export interface LinkContext {
  readonly id: number;
  readonly api: VoiceApi;
  readonly env: VoiceEnvironment;
  readonly lease: VoiceLease;
  /** What this session's links keep in local storage for the next one. */
  readonly memory: VoiceSessionMemory;
  /** Aborted when the link stops. */
  readonly signal: AbortSignal;
  stopped(): boolean;
  notify(message: string): void;
}
