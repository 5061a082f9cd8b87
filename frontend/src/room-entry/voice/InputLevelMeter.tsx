// The live input level of the room's microphone: root mean square as a bar, peak as a mark.
import { useSyncExternalStore } from 'react';
import { FLOOR_DB, meterFraction, type LevelMeter, type LevelReading, SILENT_READING } from './levelMeter';

export const LEVEL_TEXTS = {
  label: '输入电平',
  reading: (peak: string, rms: string) => `峰值 ${peak} dB · 均方根 ${rms} dB`,
  floor: `≤${FLOOR_DB}`,
} as const;

const noSubscription = () => () => undefined;
const silent = () => SILENT_READING;

function dbText(db: number): string {
  return db <= FLOOR_DB ? LEVEL_TEXTS.floor : db.toFixed(0);
}

export function InputLevelMeter({ meter }: { meter: LevelMeter | null }) {
  const reading: LevelReading = useSyncExternalStore(meter?.subscribe ?? noSubscription, meter?.getReading ?? silent);
  const rms = meterFraction(reading.rmsDb);
  const peak = meterFraction(reading.peakDb);
  const hot = reading.peakDb > -3;
  return (
    <div className="space-y-1">
      <div
        role="meter"
        aria-label={LEVEL_TEXTS.label}
        aria-valuemin={FLOOR_DB}
        aria-valuemax={0}
        aria-valuenow={Math.round(reading.rmsDb)}
        aria-valuetext={LEVEL_TEXTS.reading(dbText(reading.peakDb), dbText(reading.rmsDb))}
        data-peak-db={reading.peakDb.toFixed(1)}
        data-rms-db={reading.rmsDb.toFixed(1)}
        className="relative h-2.5 overflow-hidden rounded-full bg-gray-800"
      >
        <div className="h-full bg-emerald-500" style={{ width: `${(rms * 100).toFixed(1)}%` }} />
        <div
          className={`absolute top-0 h-full w-0.5 ${hot ? 'bg-red-400' : 'bg-amber-300'}`}
          style={{ left: `calc(${(peak * 100).toFixed(1)}% - 1px)` }}
        />
      </div>
      <p className="flex justify-between text-xs text-gray-400">
        <span>{LEVEL_TEXTS.label}</span>
        <span className="font-mono">{LEVEL_TEXTS.reading(dbText(reading.peakDb), dbText(reading.rmsDb))}</span>
      </p>
    </div>
  );
}
