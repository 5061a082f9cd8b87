// Every message the page shows in its alert lines and status lines, reported as it appears, and
// sorted into failures that were injected, failures the soak expects, other failures, and plain
// notices.

// Runs in the page: reports each new text of an element with role alert or status.
export const WATCH_SCRIPT = `(() => {
  const shown = new WeakMap();
  const scan = () => {
    for (const element of document.querySelectorAll('[role=alert],[role=status]')) {
      const text = (element.textContent || '').trim();
      if (text && shown.get(element) !== text) window.__soakNotice(element.getAttribute('role'), text);
      shown.set(element, text);
    }
  };
  new MutationObserver(scan).observe(document, { subtree: true, childList: true, characterData: true });
})();`;

// Notices of the voice link that report a failure without an error kind in front.
const FAILURE_NOTICES = [
  '播报失败，请处理后继续播报',
  'DM 连接超时，采集与播放已停止',
  '语音处理积压，采集已停止，请重新开启',
];

export function isFailure(text) {
  return /^[A-Za-z]*Error: /.test(text) || FAILURE_NOTICES.some((notice) => text.includes(notice));
}

// The page's text for any refused voice upload.
export const VOICE_UPLOAD_REFUSED = 'Error: 语音服务不可用或租约已变化';
// The service's reason when a transcription upload arrives after the session stopped running.
export const NOT_RUNNING_REASON = '场次未在进行中，不能收音';
/** How far apart a refusal and the page's text of it may be seen. */
const CROSSING_WINDOW_MS = 10_000;

export class FailureWatch {
  injected = [];
  /** Refused voice uploads that crossed the end of a game, each with the refusal it matched. */
  expected = [];
  other = [];
  notices = new Map();
  crossings = [];

  constructor(injectedMarker, log) {
    this.injectedMarker = injectedMarker;
    this.log = log;
  }

  record(role, text) {
    if (!isFailure(text) && role !== 'pageerror' && role !== 'crash') {
      this.notices.set(text, (this.notices.get(text) ?? 0) + 1);
      return;
    }
    const entry = { role, text, at: new Date().toISOString() };
    if (text.includes(this.injectedMarker)) this.injected.push(entry);
    else {
      this.other.push(entry);
      this.log(`FAILURE (${role}): ${text}`);
    }
  }

  /**
   * A voice upload answered 409 with `reason`. A transcription upload that reached the service
   * after the session stopped running (the game ended while it was on its way) is lost and
   * reported by design: the page sent it while the session ran as far as it could know.
   */
  refused(path, reason) {
    if (!/\/voice\/transcribe$/.test(path) || reason !== NOT_RUNNING_REASON) return;
    this.crossings.push({ path, reason, at: Date.now(), matched: false });
  }

  /**
   * Moves each failure that is the page's text of a refused voice upload, seen within a few
   * seconds of such a crossing refusal, from `other` to `expected`; one failure per refusal.
   */
  matchCrossings() {
    this.other = this.other.filter((failure) => {
      if (failure.text !== VOICE_UPLOAD_REFUSED) return true;
      const at = Date.parse(failure.at);
      const crossing = this.crossings.find((c) => !c.matched && Math.abs(c.at - at) <= CROSSING_WINDOW_MS);
      if (!crossing) return true;
      crossing.matched = true;
      this.expected.push({ ...failure, refusal: `${crossing.path}: ${crossing.reason}` });
      return false;
    });
  }
}
