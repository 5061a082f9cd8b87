// Types of speechWav.mjs for the TypeScript callers.
export interface SpeechShape {
  sampleRate?: number;
  /** The length of the loop. */
  seconds?: number;
  /** The length of the speech in it, from one second in. */
  speechSeconds?: number;
}

export function speechWav(shape?: SpeechShape): Buffer;
export function writeSpeechWav(path: string, shape?: SpeechShape): string;
