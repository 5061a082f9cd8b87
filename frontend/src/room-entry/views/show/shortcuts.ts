// The live room's keyboard shortcuts: which key does what, and when a key press is not one
// (typing in a field, a key held with a modifier, a dialog open over the room).

export type ShortcutAction = 'pauseResume' | 'stopLine' | 'mute' | 'capture' | 'newestLine' | 'eventLog' | 'help';

export interface Shortcut {
  action: ShortcutAction;
  /** The key as `KeyboardEvent.key` gives it, lower case for letters. */
  key: string;
  /** The key as the help and the tooltips show it. */
  label: string;
  description: string;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { action: 'pauseResume', key: 'p', label: 'P', description: '暂停或继续游戏' },
  { action: 'stopLine', key: 's', label: 'S', description: '停止当前播报' },
  { action: 'mute', key: 'm', label: 'M', description: '静音或取消静音' },
  { action: 'capture', key: 'c', label: 'C', description: '开启或关闭现场收音' },
  { action: 'newestLine', key: 'j', label: 'J', description: '字幕回到最新一条' },
  { action: 'eventLog', key: 'e', label: 'E', description: '打开事件日志' },
  { action: 'help', key: '?', label: '?', description: '显示快捷键说明' },
];

const byAction = new Map(SHORTCUTS.map((shortcut) => [shortcut.action, shortcut]));

/** A button's tooltip: what it does and its key, "暂停游戏（快捷键 P）". */
export function withShortcut(text: string, action: ShortcutAction): string {
  return `${text}（快捷键 ${byAction.get(action)!.label}）`;
}

export function shortcutLabel(action: ShortcutAction): string {
  return byAction.get(action)!.label;
}

/** The parts of a key press that decide whether it is a shortcut. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  repeat: boolean;
  target: EventTarget | null;
}

// Inputs that take typed text; a focused slider, box or button lets letters through.
const textInputTypes = new Set(['text', 'search', 'email', 'password', 'tel', 'url', 'number', 'date', 'time']);

/** The element takes typed text: a text input, a text area, a select or an editable element. */
export function takesText(target: EventTarget | null): boolean {
  if (typeof Element === 'undefined' || !(target instanceof Element)) return false;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  return textInputTypes.has(((target as HTMLInputElement).type || 'text').toLowerCase());
}

/** True while a modal dialog (a drawer, a question) is open over the room. */
export type DialogOpen = () => boolean;

/** The shortcut a key press asks for, or null when it is none. */
export function shortcutFor(press: KeyPress, dialogOpen: DialogOpen): ShortcutAction | null {
  if (press.ctrlKey || press.metaKey || press.altKey || press.repeat) return null;
  if (takesText(press.target) || dialogOpen()) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  return SHORTCUTS.find((shortcut) => shortcut.key === key)?.action ?? null;
}

/** Whether a modal dialog is in the document. */
export function modalDialogOpen(): boolean {
  return document.querySelector('[role="dialog"][aria-modal="true"], [role="alertdialog"][aria-modal="true"]') !== null;
}
