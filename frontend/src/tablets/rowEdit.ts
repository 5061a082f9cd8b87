// The one tablet row being edited in place, and which edit a save's answer may end.
import { emptyTabletForm, tabletFormOf, type Tablet, type TabletForm } from './tabletForm';

export interface RowEdit {
  /** The edited tablet's id; null while no row is edited. */
  id: number | null;
  /** Counts the edits opened on the page, so a save can tell its own edit from a later one. */
  opening: number;
  form: TabletForm;
  /** Name of the room picked in the row when it is not the tablet's current room. */
  pickedRoomName: string;
}

export const noRowEdit: RowEdit = { id: null, opening: 0, form: emptyTabletForm, pickedRoomName: '' };

export function openRowEdit(current: RowEdit, tablet: Tablet): RowEdit {
  return { id: tablet.id, opening: current.opening + 1, form: tabletFormOf(tablet), pickedRoomName: '' };
}

export function closeRowEdit(current: RowEdit): RowEdit {
  return { ...noRowEdit, opening: current.opening };
}

/**
 * The edit after the save of `saved` has succeeded. "编辑" stays usable while a save runs, so the
 * edit on show may by then be another row's (or a new one of the same row): only the edit that
 * was saved ends, any other keeps its input.
 */
export function rowEditAfterSave(current: RowEdit, saved: RowEdit): RowEdit {
  return current.id === saved.id && current.opening === saved.opening ? closeRowEdit(current) : current;
}
