import { badRequest } from './envelope.js';

export interface PagedResult<T> {
  items: T[];
  page: number;
  pageSize: number;
  total: number;
}

export interface PageQuery {
  page: number;
  pageSize: number;
  keyword: string;
}

export const maxPageSize = 100;

function positiveInteger(value: unknown, fallback: number, name: string): number {
  if (value === undefined || value === '') return fallback;
  const text = String(value);
  if (!/^\d+$/.test(text) || Number(text) < 1) throw badRequest(`分页参数 ${name} 无效`);
  return Number(text);
}

/** Reads `page`, `pageSize` and `keyword` as the console sends them. */
export function readPageQuery(query: unknown): PageQuery {
  const q = (query ?? {}) as Record<string, unknown>;
  const page = positiveInteger(q.page, 1, 'page');
  const pageSize = positiveInteger(q.pageSize, 20, 'pageSize');
  if (pageSize > maxPageSize) throw badRequest(`每页最多 ${maxPageSize} 条`);
  const keyword = typeof q.keyword === 'string' ? q.keyword.trim() : '';
  return { page, pageSize, keyword };
}

export function pageOf<T>(rows: readonly T[], query: PageQuery): PagedResult<T> {
  const start = (query.page - 1) * query.pageSize;
  return {
    items: rows.slice(start, start + query.pageSize),
    page: query.page,
    pageSize: query.pageSize,
    total: rows.length,
  };
}

/** Case-insensitive containment over the given texts; an empty keyword matches all. */
export function matchesKeyword(keyword: string, ...texts: Array<string | null | undefined>) {
  if (!keyword) return true;
  const needle = keyword.toLowerCase();
  return texts.some((t) => (t ?? '').toLowerCase().includes(needle));
}
