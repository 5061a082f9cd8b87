// The page's way to the host process: media preparation with progress, the prepared-media
// table, release, and opening URLs in the system browser, all through the window shell's
// page runtime module.
import { getStoredToken } from './credentials';
import { importShellModule, SHELL_RUNTIME_PATH } from './shellModule';

export { SHELL_RUNTIME_PATH };

export interface ShellRuntime {
  call(qualifiedName: string, args: unknown[]): Promise<unknown>;
  openUrl(url: string): Promise<void>;
}

export type RuntimeImporter = () => Promise<ShellRuntime>;
export type PreparedMediaTable = Record<string, string>;
export type ProgressListener = (completed: number, total: number) => void;

export const PREPARE_RESOURCES = 'host.DesktopService.PrepareResources';
export const PREPARATION_PROGRESS = 'host.DesktopService.PreparationProgress';
export const RELEASE_RESOURCES = 'host.DesktopService.ReleaseResources';
export const PROGRESS_POLL_MS = 1000;

export const PREPARE_WITHOUT_TOKEN_MESSAGE = '请先登录主持端';
export const NOT_PREPARED_MESSAGE = '请先准备本场资源';

const importShellRuntime: RuntimeImporter = () => importShellModule<ShellRuntime>();

export interface HostBridge {
  prepareSessionResources(
    sessionId: number,
    contentHash: string,
    onProgress: ProgressListener,
  ): Promise<PreparedMediaTable>;
  preparedMediaUrl(assetId: string): string;
  releaseSessionResources(): Promise<void>;
  openExternalUrl(url: string): Promise<void>;
}

function progressCounts(answer: unknown): [number, number] | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { completed, total } = answer as Record<string, unknown>;
  return typeof completed === 'number' && typeof total === 'number' ? [completed, total] : null;
}

export function createHostBridge(importRuntime: RuntimeImporter = importShellRuntime): HostBridge {
  let preparedMediaTable: PreparedMediaTable = {};
  let shellRuntime: Promise<ShellRuntime> | null = null;

  // Loaded at most once; a failed load is kept, so every later use fails the same way.
  const runtime = () => (shellRuntime ??= importRuntime());

  return {
    async prepareSessionResources(sessionId, contentHash, onProgress) {
      preparedMediaTable = {};
      const token = getStoredToken();
      if (!token) throw new Error(PREPARE_WITHOUT_TOKEN_MESSAGE);
      const shell = await runtime();

      let finished = false;
      const timer = setInterval(() => {
        shell.call(PREPARATION_PROGRESS, []).then(
          (answer) => {
            const counts = progressCounts(answer);
            if (finished || !counts) return;
            // A failing listener must not become an unhandled rejection, nor stop the polling
            // or the preparation; its report is lost like a failed poll.
            try {
              onProgress(counts[0], counts[1]);
            } catch {
              // ignored, as a failed poll is
            }
          },
          () => {},
        );
      }, PROGRESS_POLL_MS);
      try {
        const table = (await shell.call(PREPARE_RESOURCES, [sessionId, contentHash, token])) as PreparedMediaTable;
        preparedMediaTable = table ?? {};
        return preparedMediaTable;
      } finally {
        finished = true;
        clearInterval(timer);
      }
    },

    preparedMediaUrl(assetId) {
      const url = Object.hasOwn(preparedMediaTable, assetId) ? preparedMediaTable[assetId] : '';
      if (!url) throw new Error(NOT_PREPARED_MESSAGE);
      return url;
    },

    async releaseSessionResources() {
      preparedMediaTable = {};
      if (!shellRuntime) return;
      const shell = await shellRuntime;
      await shell.call(RELEASE_RESOURCES, []);
    },

    async openExternalUrl(url) {
      const shell = await runtime();
      await shell.openUrl(url);
    },
  };
}

const hostBridge = createHostBridge();

export const prepareSessionResources = hostBridge.prepareSessionResources;
export const preparedMediaUrl = hostBridge.preparedMediaUrl;
export const releaseSessionResources = hostBridge.releaseSessionResources;
export const openExternalUrl = hostBridge.openExternalUrl;
