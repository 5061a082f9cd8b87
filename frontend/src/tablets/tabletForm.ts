import type { Tablet } from '../records';
export type { Tablet };

export interface TabletForm {
  remark: string;
  roomId: string;
}

export interface TabletPayload {
  remark: string;
  roomId: number | null;
}

export const emptyTabletForm: TabletForm = { remark: '', roomId: '' };

export function toTabletPayload(form: TabletForm): TabletPayload {
  return { remark: form.remark.trim(), roomId: form.roomId === '' ? null : Number(form.roomId) };
}

export function isBound(tablet: Tablet): boolean {
  return tablet.roomId !== null && tablet.roomId !== undefined && tablet.roomId !== 0;
}

export function roomIdText(tablet: Tablet): string {
  return isBound(tablet) ? String(tablet.roomId) : '';
}

export function tabletFormOf(tablet: Tablet): TabletForm {
  return { remark: tablet.remark ?? '', roomId: roomIdText(tablet) };
}
