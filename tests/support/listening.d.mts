// Types of listening.mjs for the TypeScript callers.
import type { ChildProcess } from 'node:child_process';

export function watchListening(
  child: ChildProcess,
  name: string,
  timeoutMs: number,
): { url: Promise<string>; output(): string };
export function stopChild(child: ChildProcess): Promise<void>;
