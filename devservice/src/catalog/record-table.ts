// Records of one kind by id: the reads every kind of the catalogue shares, and the refusal of
// an id that names none.

import { badRequest, notFound } from '../http/envelope.js';
import { matchesKeyword, pageOf, type PageQuery } from '../http/paging.js';

export class RecordTable<T> {
  private rows = new Map<number, T>();
  private nextId = 1;

  /** `missing` is the message of the 404 for an unknown id. */
  constructor(private readonly missing: string) {}

  /** Keeps a seeded record under its own id; new ids continue after the highest. */
  keep(id: number, row: T): void {
    this.rows.set(id, row);
    this.nextId = Math.max(this.nextId, id + 1);
  }

  newId(): number {
    return this.nextId++;
  }

  set(id: number, row: T): void {
    this.rows.set(id, row);
  }

  find(id: number): T | undefined {
    return this.rows.get(id);
  }

  get(id: number): T {
    const row = this.rows.get(id);
    if (row === undefined) throw notFound(this.missing);
    return row;
  }

  delete(id: number): void {
    this.get(id);
    this.rows.delete(id);
  }

  /** Every record, in the given order. */
  sorted(order: (a: T, b: T) => number): T[] {
    return [...this.rows.values()].sort(order);
  }

  /** One page of the records whose texts match the query's keyword, in the given order. */
  page(query: PageQuery, texts: (row: T) => Array<string | null>, order: (a: T, b: T) => number) {
    const rows = this.sorted(order).filter((row) => matchesKeyword(query.keyword, ...texts(row)));
    return pageOf(rows, query);
  }

  /** The records that `pick` selects, themselves (to change in place). */
  where(pick: (row: T) => boolean): T[] {
    return [...this.rows.values()].filter(pick);
  }
}

/**
 * The record a request binds to: none for null, else the one `find` gives for the id; an id that
 * is not a whole number is refused with `invalid`, one that names no record with `missing`.
 */
export function boundRecord<R>(
  value: unknown,
  find: (id: number) => R | undefined,
  [invalid, missing]: [string, string],
): R | null {
  if (value === null) return null;
  if (!Number.isInteger(value)) throw badRequest(invalid);
  const record = find(value as number);
  if (!record) throw badRequest(missing);
  return record;
}
