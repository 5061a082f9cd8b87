// One operation per endpoint of the online service, and the two raw calls for voice and media bytes.
import {
  authorizedRequest,
  bearerHeader,
  fillPathTemplate,
  jsonBody,
  mergeHeaders,
  withQuery,
  type QueryParams,
} from './lib/apiClient';
import { serviceUrl } from './lib/config';
import type { AppRelease, AppReleaseDownload, Room, Script, Tablet } from './records';
import type {
  Cue,
  Decision,
  LeaseRecord,
  PackageVersion,
  QueueItem,
  RuntimeSnapshot,
  SessionRef,
  VoiceInputReceipt,
} from './sessionRecords';
import type { PagedResult } from './shared/pagedList';

export type { AppRelease, AppReleaseDownload, PagedResult, Room, Script, Tablet };

/** The lease members that a raw voice call turns into headers. */
export interface VoiceLease {
  owner?: string;
  leaseToken?: string;
  captureGeneration?: number;
}

export type SessionId = number;
type Id = number | string;

function get<T>(path: string, signal?: AbortSignal) {
  return authorizedRequest<T>(path, { signal });
}
function send<T>(method: string, path: string, body?: unknown, signal?: AbortSignal) {
  return authorizedRequest<T>(path, {
    method,
    body: body === undefined ? undefined : jsonBody(body),
    signal,
  });
}
const sessionPath = (sessionId: SessionId) => `/admin/game-sessions/${sessionId}`;

// Deletions answer with an empty `data`.
type Deleted = null;

// Rooms
export const listRooms = async (query?: QueryParams) => get<PagedResult<Room>>(withQuery('/admin/rooms', query));
export const createRoom = async (body: object) => send<Room>('POST', '/admin/rooms', body);
export const getRoom = async (id: Id) => get<Room>(fillPathTemplate('/admin/rooms/{id}', { id }));
export const updateRoom = async (id: Id, body: object) =>
  send<Room>('PUT', fillPathTemplate('/admin/rooms/{id}', { id }), body);
export const deleteRoom = async (id: Id) => send<Deleted>('DELETE', fillPathTemplate('/admin/rooms/{id}', { id }));
export const prepareRoomGameSession = async (id: Id, body: unknown) =>
  send<SessionRef>('POST', fillPathTemplate('/admin/rooms/{id}/game-sessions/prepare', { id }), body);
/** The room's newest session, or null while it has none. */
export const getLatestRoomGameSession = async (id: Id) =>
  get<SessionRef | null>(fillPathTemplate('/admin/rooms/{id}/game-sessions/latest', { id }));

// Scripts
export const listScripts = async (query?: QueryParams) => get<PagedResult<Script>>(withQuery('/admin/scripts', query));
export const createScript = async (body: object) => send<Script>('POST', '/admin/scripts', body);
export const updateScript = async (scriptId: Id, body: object) =>
  send<Script>('PUT', fillPathTemplate('/admin/scripts/{scriptId}', { scriptId }), body);
export const deleteScript = async (scriptId: Id) =>
  send<Deleted>('DELETE', fillPathTemplate('/admin/scripts/{scriptId}', { scriptId }));
export const listScriptPackageVersions = async (scriptId: Id) =>
  get<PackageVersion[]>(`/admin/scripts/${scriptId}/package-versions`);

// Tablets
export const listTablets = async (query?: QueryParams) => get<PagedResult<Tablet>>(withQuery('/admin/tablets', query));
export const createTablet = async (body: object) => send<Tablet>('POST', '/admin/tablets', body);
export const updateTablet = async (id: Id, body: object) =>
  send<Tablet>('PUT', fillPathTemplate('/admin/tablets/{id}', { id }), body);
export const deleteTablet = async (id: Id) => send<Deleted>('DELETE', fillPathTemplate('/admin/tablets/{id}', { id }));

// App releases
export const listAppReleases = async () => get<AppRelease[]>('/admin/app-releases');
export const deleteAppRelease = async (id: Id) =>
  send<Deleted>('DELETE', fillPathTemplate('/admin/app-releases/{id}', { id }));
export const createAppReleaseDownloadUrl = async (id: Id) =>
  send<AppReleaseDownload>('POST', fillPathTemplate('/admin/app-releases/{id}/download-url', { id }));

// Game sessions
export const gameSessionRuntimePath = (sessionId: SessionId) => `${sessionPath(sessionId)}/runtime`;
export const gameSessionDecisionsPath = (sessionId: SessionId) => `${sessionPath(sessionId)}/decisions`;
export const getGameSessionRuntime = async (sessionId: SessionId) =>
  get<RuntimeSnapshot>(gameSessionRuntimePath(sessionId));
export const listGameSessionDecisions = async (sessionId: SessionId) =>
  get<Decision[]>(gameSessionDecisionsPath(sessionId));

/** Sends a control operation with a fresh idempotency key on every call; answers the new snapshot. */
export const controlGameSession = async (sessionId: SessionId, operation: string, expectedRevision: number) =>
  send<RuntimeSnapshot>('POST', `${sessionPath(sessionId)}/control`, {
    operation,
    expectedRevision,
    idempotencyKey: crypto.randomUUID(),
  });

// Voice
export const postVoiceMicrophone = async (sessionId: SessionId, body: unknown, signal?: AbortSignal) =>
  send<LeaseRecord>('POST', `${sessionPath(sessionId)}/voice/microphone`, body, signal);
/** A claim answers the cue due next, or null when none is; every other operation answers null. */
export const postVoicePlayback = async (sessionId: SessionId, body: unknown, signal?: AbortSignal) =>
  send<Cue | null>('POST', `${sessionPath(sessionId)}/voice/playback`, body, signal);
export const getVoiceQueue = async (sessionId: SessionId, signal?: AbortSignal) =>
  get<QueueItem[]>(`${sessionPath(sessionId)}/voice/queue`, signal);

/** Files recognised speech: every member of the command record, then the key and the text. */
export const postVoiceInput = async (
  sessionId: SessionId,
  lease: object,
  idempotencyKey: string,
  text: string,
  signal?: AbortSignal,
) => {
  const rest: Record<string, unknown> = { ...lease };
  delete rest.idempotencyKey;
  delete rest.text;
  return send<VoiceInputReceipt>(
    'POST',
    `${sessionPath(sessionId)}/voice/input`,
    { ...rest, idempotencyKey, text },
    signal,
  );
};

export const VOICE_UPLOAD_REFUSED_MESSAGE = '语音服务不可用或租约已变化';

/** Raw voice upload; the caller reads the answer itself. */
export async function uploadVoiceData(
  sessionId: SessionId,
  kind: string,
  body: BodyInit | null,
  lease: VoiceLease,
  signal?: AbortSignal,
): Promise<Response> {
  const headers = mergeHeaders(bearerHeader(), {
    'Content-Type': kind === 'audio' ? 'application/json' : 'application/octet-stream',
    'X-Voice-Owner': lease.owner ?? '',
    'X-Voice-Token': lease.leaseToken ?? '',
    'X-Capture-Generation': String(lease.captureGeneration ?? 0),
  });
  const response = await fetch(serviceUrl(`${sessionPath(sessionId)}/voice/${kind}`), {
    method: 'POST',
    body,
    headers,
    signal,
  });
  if (!response.ok) throw new Error(VOICE_UPLOAD_REFUSED_MESSAGE);
  return response;
}

/** The bytes of one document media file, typed with the answer's media type. */
export async function downloadDocumentMedia(
  sessionId: SessionId,
  documentId: Id,
  assetId: string,
  signal?: AbortSignal,
): Promise<Blob> {
  const path = `${sessionPath(sessionId)}/documents/${encodeURIComponent(String(documentId))}/media/${assetId}`;
  const response = await fetch(serviceUrl(path), { headers: bearerHeader(), signal });
  if (!response.ok) throw new Error(`资料读取失败（${response.status}）`);
  return response.blob();
}
