import { describe, expect, it } from 'vitest';
import { shortcutFor, type KeyPress } from './shortcuts';

function press(key: string, target: EventTarget | null = document.body, extra: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, altKey: false, repeat: false, target, ...extra };
}

function element(html: string): Element {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  return holder.firstElementChild!;
}

describe('live room shortcuts', () => {
  it.each([
    ['p', 'pauseResume'],
    ['P', 'pauseResume'],
    ['s', 'stopLine'],
    ['m', 'mute'],
    ['c', 'capture'],
    ['j', 'newestLine'],
    ['e', 'eventLog'],
    ['?', 'help'],
    ['x', null],
    ['Enter', null],
  ])('%s on the page is %s', (key, action) => {
    expect(shortcutFor(press(key), () => false)).toBe(action);
  });

  it.each([
    ['a text field', element('<input type="text">')],
    ['an input without a type', element('<input>')],
    ['a search field', element('<input type="search">')],
    ['a text area', element('<textarea></textarea>')],
    ['a select', element('<select></select>')],
    ['an editable element', element('<div contenteditable="true"></div>')],
  ])('typing in %s is never a shortcut', (_name, target) => {
    if (target instanceof HTMLElement && target.hasAttribute('contenteditable')) {
      Object.defineProperty(target, 'isContentEditable', { value: true });
    }
    expect(shortcutFor(press('p', target), () => false)).toBeNull();
  });

  it.each([
    ['the volume slider', element('<input type="range">')],
    ['a button', element('<button>暂停游戏</button>')],
    ['a check box', element('<input type="checkbox">')],
  ])('a key on %s still is one', (_name, target) => {
    expect(shortcutFor(press('m', target), () => false)).toBe('mute');
  });

  it.each([
    ['with Ctrl', { ctrlKey: true }],
    ['with Meta', { metaKey: true }],
    ['with Alt', { altKey: true }],
    ['held down', { repeat: true }],
  ])('a key %s is none', (_name, extra) => {
    expect(shortcutFor(press('p', document.body, extra), () => false)).toBeNull();
  });

  it('is none while a dialog is open over the room', () => {
    expect(shortcutFor(press('e'), () => true)).toBeNull();
  });
});
