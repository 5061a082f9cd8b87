// The page's way to the host process: media preparation with progress, the prepared-media
// table, release, opening URLs in the system browser, and what the host keeps for support (the
// host log's sign-in and session records, the diagnostics archive), all through the window
// shell's page runtime module.
import { getStoredToken } from './credentials';
import { importShellModule, SHELL_RUNTIME_PATH } from './shellModule';
import { HOST_NO_BROWSER_ERROR, NO_BROWSER_MESSAGE } from './transportFailure';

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
export const RECORD_SIGN_IN = 'host.DesktopService.RecordSignIn';
export const APPEND_SESSION_LOG = 'host.DesktopService.AppendSessionLog';
export const EXPORT_DIAGNOSTICS = 'host.DesktopService.ExportDiagnostics';
export const PROGRESS_POLL_MS = 1000;
/** The host takes at most this many session log entries per call. */
export const SESSION_LOG_BATCH = 200;

export const PREPARE_WITHOUT_TOKEN_MESSAGE = '请先登录主持端';
export const NOT_PREPARED_MESSAGE = '请先准备本场资源';

const importShellRuntime: RuntimeImporter = () => importShellModule<ShellRuntime>();

/** How a sign-in ended: the service's refusal, no answer, or an answer that could not be read. */
export type SignInOutcome = 'success' | 'refused' | 'unreachable' | 'invalid';

export interface SessionLogEntry {
  /** Milliseconds since the epoch. */
  at: number;
  kind: string;
  text: string;
}

export interface DiagnosticsArchive {
  /** Where the host wrote the archive. */
  path: string;
  /** The archive's folder as a file URL, for opening in the file manager. */
  folderUrl: string;
}

export interface HostBridge {
  prepareSessionResources(
    sessionId: number,
    contentHash: string,
    onProgress: ProgressListener,
  ): Promise<PreparedMediaTable>;
  preparedMediaUrl(assetId: string): string;
  releaseSessionResources(): Promise<void>;
  openExternalUrl(url: string): Promise<void>;
  /** Writes the outcome to the host log; never fails and never delays the sign-in. */
  recordSignIn(outcome: SignInOutcome, message: string): void;
  /** Appends entries of the session's event log to the host log; never fails. */
  appendSessionLog(sessionId: number, entries: readonly SessionLogEntry[]): void;
  /** Writes the diagnostics archive with this page's version and returns where it is. */
  exportDiagnostics(pageVersion: string): Promise<DiagnosticsArchive>;
}

function archiveOf(answer: unknown): DiagnosticsArchive {
  const { path, folderUrl } = (answer ?? {}) as Record<string, unknown>;
  if (typeof path !== 'string' || typeof folderUrl !== 'string') throw new Error('invalid host answer');
  return { path, folderUrl };
}

function progressCounts(answer: unknown): [number, number] | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { completed, total } = answer as Record<string, unknown>;
  return typeof completed === 'number' && typeof total === 'number' ? [completed, total] : null;
}

type SupportCalls = Pick<HostBridge, 'recordSignIn' | 'appendSessionLog' | 'exportDiagnostics'>;

// The host log's reports never fail their caller: a host that cannot take them loses them.
function supportCalls(runtime: () => Promise<ShellRuntime>): SupportCalls {
  return {
    recordSignIn(outcome, message) {
      runtime()
        .then((shell) => shell.call(RECORD_SIGN_IN, [outcome, message]))
        .catch(() => {});
    },

    appendSessionLog(sessionId, entries) {
      for (let start = 0; start < entries.length; start += SESSION_LOG_BATCH) {
        const batch = entries.slice(start, start + SESSION_LOG_BATCH).map(({ at, kind, text }) => ({ at, kind, text }));
        runtime()
          .then((shell) => shell.call(APPEND_SESSION_LOG, [sessionId, batch]))
          .catch(() => {});
      }
    },

    async exportDiagnostics(pageVersion) {
      const shell = await runtime();
      return archiveOf(await shell.call(EXPORT_DIAGNOSTICS, [pageVersion]));
    },
  };
}

/** Hands `url` to the system browser; a desktop without one gets the page's own text. */
async function openThrough(shell: ShellRuntime, url: string): Promise<void> {
  try {
    await shell.openUrl(url);
  } catch (failure) {
    if (failure instanceof Error && failure.message === HOST_NO_BROWSER_ERROR) {
      throw new Error(NO_BROWSER_MESSAGE, { cause: failure });
    }
    throw failure;
  }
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
      await openThrough(await runtime(), url);
    },
    ...supportCalls(runtime),
  };
}

const hostBridge = createHostBridge();

export const prepareSessionResources = hostBridge.prepareSessionResources;
export const preparedMediaUrl = hostBridge.preparedMediaUrl;
export const releaseSessionResources = hostBridge.releaseSessionResources;
export const openExternalUrl = hostBridge.openExternalUrl;
export const recordSignIn = hostBridge.recordSignIn;
export const appendSessionLog = hostBridge.appendSessionLog;
export const exportDiagnostics = hostBridge.exportDiagnostics;
