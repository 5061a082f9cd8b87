// Every message the page shows in its alert lines and status lines, reported as it appears, and
// sorted into failures that were injected, other failures, and plain notices.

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

export class FailureWatch {
  injected = [];
  other = [];
  notices = new Map();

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
}
