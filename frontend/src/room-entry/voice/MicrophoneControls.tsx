// Live capture on and off in the live layout, and the microphone's input level.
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

export interface CaptureState {
  /** The voice link runs. */
  active: boolean;
  /** The running link's meter while it captures. */
  meter: LevelMeter | null;
  /** The host's choice for the next start while no link runs. */
  wanted: boolean;
}

/** Capture is on: the running link captures, or, without a link, the host chose it for the next start. */
export function captureOn({ active, meter, wanted }: CaptureState): boolean {
  return active ? meter !== null : wanted;
}

/** The switch among the show controls, with what the link does now. */
export function CaptureSwitch({
  state,
  switching,
  title = (text) => text,
  onChange,
}: {
  state: CaptureState;
  switching: boolean;
  title?: (text: string) => string;
  onChange: (on: boolean) => void;
}) {
  const on = captureOn(state);
  const Icon = on ? Mic : MicOff;
  const text = on ? MICROPHONE_TEXTS.turnOff : MICROPHONE_TEXTS.turnOn;
  return (
    <div
      role="group"
      aria-label={MICROPHONE_TEXTS.title}
      title={MICROPHONE_TEXTS.title}
      className="flex items-center gap-2 rounded-md border border-gray-800 bg-gray-950/60 pl-2"
    >
      <Icon size={16} className={on ? 'text-emerald-400' : 'text-gray-500'} aria-hidden="true" />
      {state.active ? (
        <span className={`text-xs whitespace-nowrap ${on ? 'text-emerald-300' : 'text-gray-500'}`}>
          {on ? MICROPHONE_TEXTS.on : MICROPHONE_TEXTS.off}
        </span>
      ) : null}
      <button
        type="button"
        aria-pressed={on}
        aria-keyshortcuts="C"
        title={title(text)}
        className="admin-button-secondary h-11 px-3 whitespace-nowrap"
        disabled={switching}
        onClick={() => onChange(!on)}
      >
        {text}
      </button>
    </div>
  );
}

/** The input level while the link captures, or what happens once the link starts. */
export function CaptureLevel({ active, meter }: Pick<CaptureState, 'active' | 'meter'>) {
  if (active && meter) return <InputLevelMeter meter={meter} />;
  if (!active) return <p className="text-xs text-gray-500">{MICROPHONE_TEXTS.waiting}</p>;
  return null;
}
