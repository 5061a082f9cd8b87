// Types of keptProfileBrowser.mjs for the TypeScript callers.
import type { ChildProcess } from "node:child_process";

export function freePort(): Promise<number>;
export function startOnProfile(
  executable: string,
  profile: string,
  args?: string[],
  limitMs?: number,
): Promise<{ child: ChildProcess; endpoint: string }>;
export function killHard(child: ChildProcess): Promise<void>;
export function storedOnDisk(profile: string, text: string): boolean;
