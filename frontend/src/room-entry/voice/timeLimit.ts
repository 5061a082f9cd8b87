// A request with a time limit: its own abort signal follows the caller's and fires when the
// limit passes, and the request then fails with the given message.

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export function withTimeLimit<T>(
  parent: AbortSignal,
  ms: number,
  timers: Timers,
  message: string,
  run: (signal: AbortSignal) => Promise<T>,
): Promise<T> {
  const controller = new AbortController();
  const follow = () => controller.abort();
  if (parent.aborted) controller.abort();
  else parent.addEventListener('abort', follow, { once: true });
  let timer: unknown = null;
  const expired = new Promise<never>((_resolve, reject) => {
    timer = timers.setTimeout(() => {
      reject(new Error(message));
      controller.abort();
    }, ms);
  });
  return Promise.race([run(controller.signal), expired]).finally(() => {
    timers.clearTimeout(timer);
    parent.removeEventListener('abort', follow);
  });
}
