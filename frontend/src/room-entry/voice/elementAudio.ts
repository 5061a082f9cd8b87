import type { AudioLike } from './VoiceLink';

/**
 * An audio element whose start position can be set before its data has loaded: the seek is
 * kept until the element knows its duration, then applied.
 */
export class ElementAudio implements AudioLike {
  readonly element: HTMLAudioElement;
  private pendingSeek: number | null = null;
  onended: (() => void) | null = null;
  onerror: (() => void) | null = null;

  constructor(url: string, element: HTMLAudioElement = new Audio()) {
    this.element = element;
    element.preload = 'auto';
    element.addEventListener('ended', () => this.onended?.());
    element.addEventListener('error', () => this.onerror?.());
    element.addEventListener('loadedmetadata', () => {
      if (this.pendingSeek !== null) element.currentTime = this.pendingSeek;
      this.pendingSeek = null;
    });
    element.src = url;
  }

  get currentTime(): number {
    return this.pendingSeek ?? this.element.currentTime;
  }

  set currentTime(seconds: number) {
    if (this.element.readyState >= HTMLMediaElement.HAVE_METADATA) {
      this.element.currentTime = seconds;
    } else {
      this.pendingSeek = seconds;
    }
  }

  play(): Promise<void> {
    return this.element.play();
  }

  pause(): void {
    this.element.pause();
  }

  release(): void {
    this.pendingSeek = null;
    this.element.removeAttribute('src');
    // Loading without a source drops the decoded data at once instead of at collection.
    this.element.load();
  }
}
