// Page arithmetic and failure texts shared by the paged lists.
import { transportFailureMessage } from '../lib/transportFailure';

export interface PagedResult<T> {
  items: T[];
  page: number;
  total: number;
}

export function pageCountOf(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

/** The page to show after one row of `page` was deleted; `total` is the count before the deletion. */
export function pageAfterDelete(total: number, pageSize: number, page: number): number {
  return Math.min(page, pageCountOf(Math.max(0, total - 1), pageSize));
}

/**
 * The failure's message when it is an error object that carries one (a failure of the transport
 * in its Chinese text), otherwise `fallback`.
 */
export function errorMessageOf(failure: unknown, fallback: string): string {
  const transport = transportFailureMessage(failure);
  if (transport) return transport;
  return failure instanceof Error && failure.message ? failure.message : fallback;
}
