// Starts the stand-in service and the loopback shell for an end-to-end run and stops them again.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { stopChild, watchListening } from '../../../tests/support/listening.mjs';

export const repoRoot = resolve(import.meta.dirname, '../../..');
const startTimeoutMs = 120_000;

export interface StartedProcess {
  url: string;
  stop(): Promise<void>;
}

async function start(
  name: string,
  command: string,
  args: string[],
  env: NodeJS.ProcessEnv = process.env,
): Promise<StartedProcess> {
  const child = spawn(command, args, { cwd: repoRoot, env, stdio: ['ignore', 'pipe', 'pipe'] });
  const url = await watchListening(child, name, startTimeoutMs).url;
  return { url, stop: () => stopChild(child) };
}

/** Starts devservice on a free port of 127.0.0.1, with its flags (`--autopilot`) if given. */
export function startDevService(flags: string[] = []): Promise<StartedProcess> {
  return start('devservice', join(repoRoot, 'devservice/bin/devservice'), ['--port', '0', ...flags]);
}

export interface ShellProcess extends StartedProcess {
  cacheDir: string;
  /** The host log's folder. */
  stateDir: string;
  /** Where diagnostics archives go (the shell's download folder). */
  downloadDir: string;
}

/**
 * Starts the loopback shell with a fresh media cache, host log folder and download folder; its own
 * calls go to `serviceUrl`.
 */
export async function startDevShell(binary: string, serviceUrl: string): Promise<ShellProcess> {
  const cacheDir = mkdtempSync(join(tmpdir(), 'lumaro-e2e-cache-'));
  const stateDir = join(cacheDir, 'state');
  const downloadDir = join(cacheDir, 'downloads');
  mkdirSync(downloadDir, { mode: 0o700 });
  try {
    const args = ['--port', '0', '--cache', join(cacheDir, 'media'), '--state', stateDir, '--service', serviceUrl];
    const shell = await start('lumaro-devshell', binary, args, { ...process.env, XDG_DOWNLOAD_DIR: downloadDir });
    return {
      ...shell,
      cacheDir,
      stateDir,
      downloadDir,
      stop: async () => {
        await shell.stop();
        rmSync(cacheDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    rmSync(cacheDir, { recursive: true, force: true });
    throw error;
  }
}

function findFile(dir: string, name: string, depth = 6): string | null {
  if (depth < 0 || !existsSync(dir)) return null;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isFile() && entry.name === name && statSync(path).mode & 0o111) return path;
    if (entry.isDirectory() && entry.name !== 'CMakeFiles') {
      const found = findFile(path, name, depth - 1);
      if (found) return found;
    }
  }
  return null;
}

export interface ShellBuild {
  binary: string;
  serviceUrl: string;
}

/**
 * The loopback shell of build/debug (or LUMARO_DEVSHELL) and the service origin its page was built
 * with (from the build's CMake cache, or LUMARO_SERVICE_URL); null when no shell is built.
 */
export function findShellBuild(): ShellBuild | null {
  const buildDir = process.env.LUMARO_BUILD_DIR ?? join(repoRoot, 'build/debug');
  const binary = process.env.LUMARO_DEVSHELL ?? findFile(buildDir, 'lumaro-devshell');
  if (!binary || !existsSync(binary)) return null;
  let serviceUrl = process.env.LUMARO_SERVICE_URL ?? '';
  if (!serviceUrl) {
    const cachePath = join(buildDir, 'CMakeCache.txt');
    const cache = existsSync(cachePath) ? readFileSync(cachePath, 'utf8') : '';
    serviceUrl = /^LUMARO_SERVICE_URL:\w+=(.*)$/m.exec(cache)?.[1]?.trim() || 'http://127.0.0.1:8790';
  }
  return { binary, serviceUrl };
}
