// Master volume and mute of the room's speakers, beside the playback controls.
import { Volume1, Volume2, VolumeX } from 'lucide-react';
import { useSyncExternalStore } from 'react';
import type { RoomSpeakers } from './roomSpeakers';

export const SPEAKER_TEXTS = {
  slider: '播报音量',
  mute: '静音',
  unmute: '取消静音',
  muted: '已静音',
  percent: (level: number) => `${Math.round(level * 100)}%`,
} as const;

export function SpeakerControls({ speakers }: { speakers: RoomSpeakers }) {
  const { level, muted } = useSyncExternalStore(speakers.subscribe, speakers.getVolume);
  const Icon = muted || level === 0 ? VolumeX : level < 0.5 ? Volume1 : Volume2;
  return (
    <div
      data-muted={muted ? 'true' : 'false'}
      className={`flex items-center gap-2 rounded-md border px-2 py-1.5 ${
        muted ? 'border-red-500/60 bg-red-500/15' : 'border-gray-800 bg-gray-950/60'
      }`}
    >
      <button
        type="button"
        aria-pressed={muted}
        aria-label={muted ? SPEAKER_TEXTS.unmute : SPEAKER_TEXTS.mute}
        title={muted ? SPEAKER_TEXTS.unmute : SPEAKER_TEXTS.mute}
        className={`inline-flex h-8 w-8 shrink-0 items-center justify-center rounded-md ${
          muted ? 'bg-red-500 text-white' : 'text-gray-200 hover:bg-gray-800'
        }`}
        onClick={() => speakers.setMuted(!muted)}
      >
        <Icon size={18} aria-hidden="true" />
      </button>
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        aria-label={SPEAKER_TEXTS.slider}
        aria-valuetext={SPEAKER_TEXTS.percent(level)}
        value={Math.round(level * 100)}
        className="min-w-0 flex-1 accent-emerald-500"
        onChange={(event) => speakers.setLevel(Number(event.target.value) / 100)}
      />
      <span className={`w-14 shrink-0 text-right text-xs ${muted ? 'font-semibold text-red-200' : 'text-gray-400'}`}>
        {muted ? SPEAKER_TEXTS.muted : SPEAKER_TEXTS.percent(level)}
      </span>
    </div>
  );
}
