// The settings' switch for the high-contrast look.
import { useId, useState } from 'react';
import { chooseHighContrast, highContrastChosen } from '../lib/contrast';

export function ContrastSwitch() {
  const [on, setOn] = useState(highContrastChosen);
  const labelId = useId();
  const hintId = useId();
  const toggle = () => {
    chooseHighContrast(!on);
    setOn(!on);
  };
  return (
    <section className="flex items-start justify-between gap-4 rounded-lg border border-gray-800 bg-gray-950 p-6">
      <div>
        <h2 id={labelId} className="font-semibold">
          高对比度显示
        </h2>
        <p id={hintId} className="mt-2 text-sm text-gray-400">
          加深文字、按钮与边框的对比，便于在暗场中辨认。系统开启“增强对比度”时也会自动使用。
        </p>
      </div>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-labelledby={labelId}
        aria-describedby={hintId}
        onClick={toggle}
        className={`relative inline-flex h-7 w-12 shrink-0 items-center rounded-full border transition-colors ${
          on ? 'border-blue-400 bg-blue-600' : 'border-gray-500 bg-gray-800'
        }`}
      >
        <span
          aria-hidden="true"
          className={`inline-block size-5 rounded-full bg-white transition-transform ${on ? 'translate-x-5.5' : 'translate-x-0.5'}`}
        />
      </button>
    </section>
  );
}
