import { notFound } from '../http/envelope.js';

/** A decimal id of a path; anything else names nothing. */
export function idParam(value: unknown, missing: string): number {
  const text = String(value ?? '');
  if (!/^[1-9]\d{0,15}$/.test(text)) throw notFound(missing);
  return Number(text);
}

export type Body = Record<string, unknown>;

export function bodyOf(body: unknown): Body {
  return body && typeof body === 'object' && !Array.isArray(body) ? (body as Body) : {};
}
