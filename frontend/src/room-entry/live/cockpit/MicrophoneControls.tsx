// Live capture on and off in the live layout, with the microphone's input level.
import { Mic, MicOff } from 'lucide-react';
import { InputLevelMeter } from './InputLevelMeter';
import type { LevelMeter } from './levelMeter';

export const MICROPHONE_TEXTS = {
  title: '现场收音',
  turnOn: '开启收音',
  turnOff: '关闭收音',
  on: '收音中',
  off: '未收音',
  waiting: '音频连接未开启；点击“继续准备”后按此设置收音。',
} as const;

export function MicrophoneControls({
  active,
  meter,
  wanted,
  switching,
  onChange,
}: {
  /** The voice link runs. */
  active: boolean;
  /** The running link's meter while it captures. */
  meter: LevelMeter | null;
  /** The host's choice for the next start while no link runs. */
  wanted: boolean;
  switching: boolean;
  onChange: (on: boolean) => void;
}) {
  const on = active ? meter !== null : wanted;
  const Icon = on ? Mic : MicOff;
  return (
    <div className="space-y-2 rounded-md border border-gray-800 bg-gray-950/60 px-2 py-1.5">
      <div className="flex items-center gap-2">
        <Icon size={16} className={on ? 'text-emerald-400' : 'text-gray-500'} aria-hidden="true" />
        <span className="text-sm text-gray-200">{MICROPHONE_TEXTS.title}</span>
        <span className={`text-xs ${on ? 'text-emerald-300' : 'text-gray-500'}`}>
          {active ? (on ? MICROPHONE_TEXTS.on : MICROPHONE_TEXTS.off) : null}
        </span>
        <button
          type="button"
          aria-pressed={on}
          className="admin-button-secondary ml-auto h-7 px-2 text-xs"
          disabled={switching}
          onClick={() => onChange(!on)}
        >
          {on ? MICROPHONE_TEXTS.turnOff : MICROPHONE_TEXTS.turnOn}
        </button>
      </div>
      {active && meter ? <InputLevelMeter meter={meter} /> : null}
      {!active ? <p className="text-xs text-gray-500">{MICROPHONE_TEXTS.waiting}</p> : null}
    </div>
  );
}
