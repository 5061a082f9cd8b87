// Where the window shell serves its page runtime module, and its import.

export const SHELL_RUNTIME_PATH = '/__shell/runtime.js';

/** The shell serves its runtime module itself; the bundler must leave this import alone. */
export function importShellModule<T>(): Promise<T> {
  return import(/* @vite-ignore */ SHELL_RUNTIME_PATH) as Promise<T>;
}
