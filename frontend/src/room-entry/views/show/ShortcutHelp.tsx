// The shortcut help over the live room: every key and what it does.
import { DrawerFrame } from '../../../shared/DrawerFrame';
import { SHORTCUTS } from './shortcuts';

export const SHORTCUT_HELP_TEXTS = {
  title: '快捷键',
  hint: '在输入框中打字时快捷键不起作用；结束本局总会先询问。',
} as const;

export function ShortcutHelp({ onClose }: { onClose: () => void }) {
  return (
    <DrawerFrame title={SHORTCUT_HELP_TEXTS.title} onClose={onClose}>
      <p className="text-xs text-gray-400">{SHORTCUT_HELP_TEXTS.hint}</p>
      <dl className="grid grid-cols-[auto_1fr] items-center gap-x-4 gap-y-2">
        {SHORTCUTS.map((shortcut) => (
          <div key={shortcut.action} className="contents">
            <dt>
              <kbd className="inline-flex h-8 min-w-8 items-center justify-center rounded border border-gray-600 bg-gray-800 px-2 font-mono text-sm text-white">
                {shortcut.label}
              </kbd>
            </dt>
            <dd className="text-gray-200">{shortcut.description}</dd>
          </div>
        ))}
      </dl>
    </DrawerFrame>
  );
}
