// Base request to the online service: envelope unwrapping, one error type, the bearer token,
// path templating and query building.
import { getConfigError, serviceUrl } from './config';
import { getStoredToken } from './credentials';

export interface ApiEnvelope<T = unknown> {
  code: string;
  msg?: string | null;
  data: T;
}

/** A refusal by the service: an HTTP status outside 200–299 or an envelope code other than "SUCCESS". */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string | undefined;

  constructor(status: number, code: string | undefined, message: string) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

export const REQUEST_FAILED_MESSAGE = '请求失败';

export interface RequestOptions {
  method?: string;
  body?: BodyInit | null;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

/** Headers in order; a later header replaces an earlier one of the same name (case-insensitive) in place. */
export function mergeHeaders(...groups: Array<Record<string, string> | undefined>) {
  const merged: Record<string, string> = {};
  const nameOf = new Map<string, string>();
  for (const group of groups) {
    for (const [name, value] of Object.entries(group ?? {})) {
      const lower = name.toLowerCase();
      const existing = nameOf.get(lower);
      if (existing !== undefined) {
        merged[existing] = value;
      } else {
        nameOf.set(lower, name);
        merged[name] = value;
      }
    }
  }
  return merged;
}

function envelopeFields(body: unknown): { code: unknown; msg: unknown; data: unknown } {
  if (typeof body === 'object' && body !== null) {
    const record = body as Record<string, unknown>;
    return { code: record.code, msg: record.msg, data: record.data };
  }
  return { code: undefined, msg: undefined, data: undefined };
}

export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const configError = getConfigError();
  if (configError) throw new Error(configError);

  const response = await fetch(serviceUrl(path), {
    method: options.method ?? 'GET',
    body: options.body ?? null,
    headers: mergeHeaders({ 'Content-Type': 'application/json' }, options.headers),
    signal: options.signal,
  });
  // A body that is not JSON fails here with the parser's own error.
  const body: unknown = await response.json();
  const { code, msg, data } = envelopeFields(body);
  if (!response.ok || code !== 'SUCCESS') {
    const message = typeof msg === 'string' && msg !== '' ? msg : REQUEST_FAILED_MESSAGE;
    throw new ApiError(response.status, typeof code === 'string' ? code : undefined, message);
  }
  return data as T;
}

export function bearerHeader(token: string | null = getStoredToken()): Record<string, string> {
  return token ? { Authorization: `Bearer ${token}` } : {};
}

/** A request carrying `token` (by default the stored one) as its bearer token. */
export function authorizedRequest<T = unknown>(
  path: string,
  options: RequestOptions = {},
  token: string | null = getStoredToken(),
): Promise<T> {
  const headers = mergeHeaders({ 'Content-Type': 'application/json' }, bearerHeader(token), options.headers);
  return apiRequest<T>(path, { ...options, headers });
}

export type PathParams = Record<string, string | number | null | undefined>;

/** Replaces each {name} by its parameter, percent-encoded as a URI component. */
export function fillPathTemplate(template: string, params: PathParams): string {
  const placeholder = /\{([^}]+)\}/g;
  for (const [, name] of template.matchAll(placeholder)) {
    const value = Object.hasOwn(params, name) ? params[name] : undefined;
    if (value === undefined || value === null) throw new Error(`缺少路径参数：${name}`);
  }
  return template.replace(placeholder, (_, name: string) => encodeURIComponent(String(params[name])));
}

export type QueryValue = string | number | boolean | null | undefined;
export type QueryParams = Record<string, QueryValue>;

export function isQueryValue(value: QueryValue): value is string | number | boolean {
  if (value === undefined || value === null) return false;
  if (typeof value === 'number') return Number.isFinite(value);
  return true;
}

/** Appends the form-encoded parameters that pass `isQueryValue`, in the caller's order. */
export function withQuery(path: string, params: QueryParams = {}): string {
  const search = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (isQueryValue(value)) search.append(name, String(value));
  }
  const query = search.toString();
  return query ? `${path}?${query}` : path;
}

export function jsonBody(record: unknown): string {
  return JSON.stringify(record);
}
