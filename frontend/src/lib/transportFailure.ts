// Chinese texts for failures that carry the engine's or the desktop's own English: a request that
// never reached the service, one that was cancelled or timed out, and a download address that no
// browser could open. The service's own refusals keep their messages.

export const NETWORK_FAILURE_MESSAGE = '无法连接服务，请检查网络后重试';
export const REQUEST_ABORTED_MESSAGE = '请求已取消';
export const REQUEST_TIMEOUT_MESSAGE = '请求超时，请稍后重试';
export const NO_BROWSER_MESSAGE = '没有可用的浏览器打开下载地址，请先设置系统默认浏览器';

/** What the host answers when the desktop has no browser set up for web addresses. */
export const HOST_NO_BROWSER_ERROR = 'no browser is set up to open the address';

// The texts with which the web engines reject a request that got no answer at all: WebKit,
// Chromium and Gecko in turn, and the lower-level WebKit texts for a dropped connection.
const networkFailureTexts = [
  /^load failed$/i,
  /^failed to fetch$/i,
  /^networkerror when attempting to fetch/i,
  /^network request failed/i,
  /network connection was lost/i,
  /could not connect to the server/i,
];

function nameOf(failure: unknown): string {
  return typeof failure === 'object' && failure !== null && 'name' in failure ? String(failure.name) : '';
}

/** The Chinese text for a failure of the transport itself, or undefined for any other failure. */
export function transportFailureMessage(failure: unknown): string | undefined {
  const name = nameOf(failure);
  if (name === 'AbortError') return REQUEST_ABORTED_MESSAGE;
  if (name === 'TimeoutError') return REQUEST_TIMEOUT_MESSAGE;
  if (name === 'TypeError' && failure instanceof Error) {
    const { message } = failure;
    if (networkFailureTexts.some((text) => text.test(message))) return NETWORK_FAILURE_MESSAGE;
  }
  return undefined;
}
