// Records that the console lists page by page, creates and changes: rooms, scripts and tablets.
// Each is stamped with the time it was created and the time it last changed.

import { isoTime, type Clock } from '../clock.js';
import type { PageQuery } from '../http/paging.js';
import { RecordTable } from './record-table.js';

type Stamped = { createdAt: string; updatedAt: string };
type Fields<T> = Omit<T, keyof Stamped>;

/** What a change of a record sets off in the records of other kinds. */
export interface Ties<T> {
  created?(row: T): void;
  updated?(before: T, after: T): void;
  deleted?(id: number): void;
}

export abstract class EditedRecords<T extends Stamped> extends RecordTable<T> {
  constructor(
    missing: string,
    private readonly clock: Clock,
    private readonly ties: Ties<T> = {},
  ) {
    super(missing);
  }

  /** The texts of a record that a keyword of the list must match. */
  protected abstract searched(row: T): Array<string | null>;

  /** The order of the list. */
  protected abstract listOrder(a: T, b: T): number;

  list(query: PageQuery) {
    return this.page(
      query,
      (row) => this.searched(row),
      (a, b) => this.listOrder(a, b),
    );
  }

  protected now(): string {
    return isoTime(this.clock.now());
  }

  /** Keeps a seeded record, created and last changed at `at`. */
  protected keepAt(id: number, fields: Fields<T>, at: string): void {
    this.keep(id, { ...fields, createdAt: at, updatedAt: at } as T);
  }

  /** Keeps a new record under the next id, from the fields `make` gives for that id. */
  protected insert(make: (id: number) => Fields<T>): T {
    const id = this.newId();
    this.keepAt(id, make(id), this.now());
    const row = this.get(id);
    this.ties.created?.(row);
    return row;
  }

  /**
   * Changes a copy of the record (refused with a 404 before `edit` runs when there is none) and
   * keeps the copy with the time of the change.
   */
  protected revise(id: number, edit: (next: T) => void): T {
    const before = this.get(id);
    const next = { ...before };
    edit(next);
    next.updatedAt = this.now();
    this.set(id, next);
    this.ties.updated?.(before, next);
    return next;
  }

  override delete(id: number): void {
    super.delete(id);
    this.ties.deleted?.(id);
  }
}
