// Master volume and mute of the room's speakers, among the show controls. A level of 0 % looks
// like mute, since the room hears nothing either way.
import { Volume1, Volume2, VolumeX } from 'lucide-react';
import { useSyncExternalStore, type ReactNode } from 'react';
import type { RoomSpeakers, SpeakerChange } from '../roomSpeakers';

export const SPEAKER_TEXTS = {
  slider: '播报音量',
  mute: '静音',
  unmute: '取消静音',
  muted: '已静音',
  percent: (level: number) => `${Math.round(level * 100)}%`,
} as const;

function MuteButton({
  muted,
  silent,
  title,
  onPress,
  children,
}: {
  muted: boolean;
  silent: boolean;
  title: string;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={muted}
      aria-label={muted ? SPEAKER_TEXTS.unmute : SPEAKER_TEXTS.mute}
      aria-keyshortcuts="M"
      title={title}
      className={`inline-flex h-11 w-11 shrink-0 items-center justify-center rounded-md ${
        silent ? 'bg-red-500 text-white' : 'text-gray-200 hover:bg-gray-800'
      }`}
      onClick={onPress}
    >
      {children}
    </button>
  );
}

export function SpeakerControls({
  speakers,
  muteTitle = (text) => text,
  onChanged,
}: {
  speakers: RoomSpeakers;
  /** The mute button's tooltip for its text. */
  muteTitle?: (text: string) => string;
  /** Told every change the host makes here. */
  onChanged?: (change: SpeakerChange) => void;
}) {
  const { level, muted } = useSyncExternalStore(speakers.subscribe, speakers.getVolume);
  const silent = muted || level === 0;
  const Icon = silent ? VolumeX : level < 0.5 ? Volume1 : Volume2;
  const muteText = muted ? SPEAKER_TEXTS.unmute : SPEAKER_TEXTS.mute;
  return (
    <div
      data-muted={muted ? 'true' : 'false'}
      data-silent={silent ? 'true' : 'false'}
      className={`flex min-w-0 items-center gap-2 rounded-md border px-1 ${
        silent ? 'border-red-500/60 bg-red-500/15' : 'border-gray-800 bg-gray-950/60'
      }`}
    >
      <MuteButton
        muted={muted}
        silent={silent}
        title={muteTitle(muteText)}
        onPress={() => {
          speakers.setMuted(!muted);
          onChanged?.({ muted: !muted });
        }}
      >
        <Icon size={20} aria-hidden="true" />
      </MuteButton>
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        aria-label={SPEAKER_TEXTS.slider}
        aria-valuetext={SPEAKER_TEXTS.percent(level)}
        value={Math.round(level * 100)}
        className={`h-11 w-24 min-w-0 flex-1 ${silent ? 'accent-red-500' : 'accent-emerald-500'}`}
        onChange={(event) => {
          const next = Number(event.target.value) / 100;
          speakers.setLevel(next);
          onChanged?.({ level: next });
        }}
      />
      <span
        className={`w-12 shrink-0 pr-1 text-right text-xs whitespace-nowrap ${
          silent ? 'font-semibold text-red-200' : 'text-gray-400'
        }`}
      >
        {muted ? SPEAKER_TEXTS.muted : SPEAKER_TEXTS.percent(level)}
      </span>
    </div>
  );
}
