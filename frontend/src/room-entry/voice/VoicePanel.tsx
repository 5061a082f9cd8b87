// The voice panel: the link's status line, the preparation progress, the common playback
// controls and the playback record, drawn from the handle of the session's voice link.
import { Loader2, Play, Square, Volume2, type LucideIcon } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { CaptureLevel } from './MicrophoneControls';
import { NowPlayingLine } from './NowPlayingLine';
import { useRoomServices } from '../services';
import type { QueueItem, SessionStatus } from '../types';
import { queueStatusWords, type VoicePanelState } from './VoicePanelController';

export interface VoiceStatus {
  message: string;
  active: boolean;
  busy: boolean;
}

export const CAPTURE_STALLED_MESSAGE = '现场麦克风没有声音输入，请检查设备；播报照常进行';

/** The status the page shows while no voice link is held. */
export const IDLE_VOICE_STATUS: VoiceStatus = { message: '等待准备本场资源', active: false, busy: false };

export interface VoiceHandle {
  state: VoicePanelState;
  message: string;
  status: SessionStatus | undefined;
  /** The host's choice to collect audio, used by the next start. */
  collectAudio: boolean;
  /** Turns live capture on or off: on the running link, and as the choice for the next start. */
  setCapture(on: boolean): void;
  start(): void;
  stop(): void;
  replay(audioId: string): void;
  cancel(audioId: string): void;
  retry(audioId: string): void;
}

/** The voice status the page shows: the link's, or the idle one while no link is held. */
export function voiceStatusOf(voice: VoiceHandle | null): VoiceStatus {
  if (!voice) return IDLE_VOICE_STATUS;
  return { message: voice.message, active: voice.state.active, busy: voice.state.busy };
}

/** "停止播报" and "继续音频": the playing line stopped, the interrupted one resumed. */
export function PlaybackButtons({
  voice,
  className = 'admin-button-secondary',
  stopTitle,
}: {
  voice: VoiceHandle;
  className?: string;
  /** Tooltip of "停止播报". */
  stopTitle?: string;
}) {
  const { active, queue } = voice.state;
  const playing = queue.find((item) => item.status === 'playing');
  const resumable = queue.find((item) => item.status === 'failed' || item.status === 'interrupted');
  return (
    <>
      <ItemButton
        item={active ? playing : undefined}
        icon={Square}
        onPress={voice.cancel}
        className={className}
        title={stopTitle}
        shortcut="S"
      >
        停止播报
      </ItemButton>
      <ItemButton item={active ? resumable : undefined} icon={Play} onPress={voice.retry} className={className}>
        继续音频
      </ItemButton>
    </>
  );
}

/** A control acting on one queue item; disabled while there is none to act on. */
function ItemButton({
  item,
  icon: Icon,
  onPress,
  className,
  title,
  shortcut,
  children,
}: {
  item: QueueItem | undefined;
  icon: LucideIcon;
  onPress: (audioId: string) => void;
  className: string;
  title?: string;
  shortcut?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={className}
      title={title}
      aria-keyshortcuts={shortcut}
      disabled={!item}
      onClick={() => item && onPress(item.audioId)}
    >
      <Icon size={14} aria-hidden="true" />
      {children}
    </button>
  );
}

/** What the room hears now while the link plays it, and in the live layout the microphone's level. */
function LinkActivity({ voice, live }: { voice: VoiceHandle; live: boolean }) {
  const { speakers } = useRoomServices();
  const { active, queue, meter } = voice.state;
  // A link that stopped, or a session that ended, plays nothing, whatever its last queue said.
  const playing = active && voice.status !== 'stopped' && voice.status !== 'completed';
  return (
    <>
      {playing ? <NowPlayingLine queue={queue} speakers={speakers} /> : null}
      {live ? <CaptureLevel active={active} meter={meter} /> : null}
    </>
  );
}

/** The link's status line, the preparation progress and the warnings about the microphone. */
function VoiceStatusLines({ voice }: { voice: VoiceHandle }) {
  const { state, message } = voice;
  const { active, busy, progress } = state;
  return (
    <>
      <p role="status" className="text-sm text-gray-200">
        {message}
      </p>

      {busy && progress ? <PreparationProgress completed={progress.completed} total={progress.total} /> : null}

      {active && state.captureStalled ? <p className="text-sm text-amber-300">{CAPTURE_STALLED_MESSAGE}</p> : null}
      {state.inputsWaiting > 0 ? (
        <p className="text-sm text-amber-300">待提交的现场语音 {state.inputsWaiting} 条，正在重试</p>
      ) : null}
    </>
  );
}

/** Ends the audio link, or carries on preparing it. */
function AudioLinkControl({ voice }: { voice: VoiceHandle }) {
  const { active, busy } = voice.state;
  return (
    <details className="rounded-md border border-gray-800 bg-gray-950/60 px-3 py-2">
      <summary className="cursor-pointer text-sm text-gray-300">音频连接</summary>
      <div className="pt-2">
        <button
          type="button"
          className="admin-button-secondary w-full"
          disabled={busy || voice.status === 'stopped'}
          onClick={() => (active ? voice.stop() : voice.start())}
        >
          {busy ? (
            <>
              <Loader2 size={16} className="animate-spin" aria-hidden="true" />
              准备中…
            </>
          ) : (
            <>
              <Volume2 size={16} aria-hidden="true" />
              {active ? '结束音频连接' : '继续准备'}
            </>
          )}
        </button>
      </div>
    </details>
  );
}

/** The link's panel; `live` in the live layout, where the show controls stand apart from it. */
export function VoicePanel({ voice, live = false }: { voice: VoiceHandle; live?: boolean }) {
  const { state, status } = voice;
  const { busy, queue } = state;

  return (
    <section aria-label="语音面板" className="space-y-3 rounded-lg border border-gray-800 bg-gray-900/60 p-3">
      <VoiceStatusLines voice={voice} />

      <LinkActivity voice={voice} live={live} />

      <AudioLinkControl voice={voice} />

      {queue.length > 0 ? (
        <PlaybackRecord
          queue={queue}
          replayDisabled={busy || status === 'paused' || status === 'stopped'}
          onReplay={voice.replay}
        />
      ) : null}
    </section>
  );
}

/** The playback record; its entries are drawn only while it is open. */
function PlaybackRecord({
  queue,
  replayDisabled,
  onReplay,
}: {
  queue: QueueItem[];
  replayDisabled: boolean;
  onReplay: (audioId: string) => void;
}) {
  const [open, setOpen] = useState(false);
  return (
    <details
      className="rounded-md border border-gray-800 bg-gray-950/60 px-3 py-2"
      onToggle={(event) => setOpen((event.target as HTMLDetailsElement).open)}
    >
      <summary className="cursor-pointer text-sm text-gray-300">播报记录</summary>
      {open ? (
        <ul className="space-y-2 pt-2 text-sm">
          {queue.map((item, index) => (
            <li key={`${item.audioId}:${index}`} className="space-y-1">
              <p className="text-gray-200">
                {queueStatusWords[item.status] ?? item.status} · {item.text}
              </p>
              {item.status === 'finished' ? (
                <button
                  type="button"
                  className="admin-button-secondary h-7 px-2 text-xs"
                  disabled={replayDisabled}
                  onClick={() => onReplay(item.audioId)}
                >
                  <Play size={12} aria-hidden="true" />
                  重新播报
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
    </details>
  );
}

function PreparationProgress({ completed, total }: { completed: number; total: number }) {
  const percent = total > 0 ? Math.min(100, Math.round((completed / total) * 100)) : 0;
  return (
    <div className="space-y-1">
      <div
        role="progressbar"
        aria-label="本场资源准备进度"
        aria-valuemin={0}
        aria-valuemax={total}
        aria-valuenow={completed}
        className="h-2 overflow-hidden rounded-full bg-gray-800"
      >
        <div className="h-full bg-emerald-500 transition-all" style={{ width: `${percent}%` }} />
      </div>
      <p className="text-xs text-gray-400">
        {completed} / {total}
      </p>
    </div>
  );
}
