// What the voice link's parts share: the session, the service, the machine, the lease, the link's
// life, and how they tell the panel and end the link.
import type { NoticeKind, QueueItem, SessionNotice } from '../types';
import type { VoiceLease } from './voiceLease';
import type { UnsentInput, VoiceApi, VoiceEnvironment } from './voicePorts';
import type { VoiceSessionMemory } from './voiceSessionMemory';

/** The kinds of notice a link gives; control actions and feeds are the page's own. */
export type LinkNoticeKind = Extract<NoticeKind, 'filed' | 'progress' | 'notice'>;

/** What the link's parts read of its life: stopped, media prepared, the signal that stop aborts. */
export class LinkState {
  stopped = false;
  prepared = false;
  /** The link stopped because the session is over. */
  over = false;
  readonly abort = new AbortController();
}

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
  notify(text: string, kind?: LinkNoticeKind): void;
  /** The link gives up: everything is cancelled and the lease handed back. */
  stop(): Promise<void>;
  /** The session is over: the link stops and nothing of it is kept for another. */
  end(): Promise<void>;
}

/** What a voice link tells whoever runs it. */
export interface VoiceLinkEvents {
  notice(notice: SessionNotice): void;
  /** The service's queue of lines, as the last poll read it. */
  queue(items: QueueItem[]): void;
  /** The link stopped. */
  closed(): void;
  /** Completed / total while the host prepares the media. */
  progress(completed: number, total: number): void;
  /** The capture graph's sample rate when the microphone opens, null when it closes. */
  capturing(sampleRate: number | null): void;
  /** Every block of microphone samples, gated or not (the input level meter). */
  level(block: Float32Array): void;
  /** True when microphone blocks stopped arriving for a while, false when they come again. */
  captureStalled(stalled: boolean): void;
  /** How many recognised inputs wait to be filed. */
  inputsWaiting(count: number): void;
  /** The key of an input the service confirmed as filed. */
  inputFiled(key: string): void;
  /** At stop, the recognised inputs that were never confirmed as filed. */
  unsent(inputs: UnsentInput[]): void;
}
