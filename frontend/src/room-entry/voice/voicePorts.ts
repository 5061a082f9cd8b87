// What the voice link needs from outside: the service, the host's media cache, the machine's
// audio and clock, declared with the room's services.
import type { MediaHost, VoiceApi, VoiceEnvironment } from '../services';

export type { AudioLike, CapturePath, MediaHost, MicrophoneLike, VoiceApi, VoiceEnvironment } from '../services';

export interface UnsentInput {
  key: string;
  text: string;
}

/** The service, the host and the machine, as the console hands them to a voice link. */
export interface VoiceServices {
  api: VoiceApi;
  host: MediaHost;
  env: VoiceEnvironment;
}
