// The voice panel: one voice link per session id, its status line, the preparation progress,
// the common playback controls and the playback record.
import { Loader2, Play, Square, Volume2, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { CaptureLevel } from './MicrophoneControls';
import { NowPlayingLine } from './NowPlayingLine';
import { clearResumeRequest, resumeRequested } from '../../shared/runningRoom';
import { useRoomServices } from '../services';
import type { Message, QueueItem, SessionNotice, SessionStatus } from '../types';
import { displayedMessage, queueStatusWords, VoicePanelController, type VoicePanelState } from './VoicePanelController';

export interface VoiceStatus {
  message: string;
  active: boolean;
  busy: boolean;
}

export const CAPTURE_STALLED_MESSAGE = '现场麦克风没有声音输入，请检查设备；播报照常进行';

/** The status the page holds while no voice panel is shown. */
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

export interface VoiceSessionProps {
  id: number;
  status: SessionStatus | undefined;
  packageHash: string;
  messages: Message[];
  collectAudio: boolean;
  onReady: (active: boolean) => void;
  onStatus: (status: VoiceStatus) => void;
  /** Every notice of the voice link, for the event log. */
  onNotice?: (notice: SessionNotice) => void;
  /** Told the host's new choice to collect audio. */
  onCollectAudio?: (on: boolean) => void;
  children: (voice: VoiceHandle) => ReactNode;
}

type LatestProps = Pick<
  VoiceSessionProps,
  'status' | 'messages' | 'collectAudio' | 'packageHash' | 'onReady' | 'onStatus' | 'onNotice' | 'onCollectAudio'
>;

/**
 * The link a new panel starts by itself: the one the host asked to carry on with from the rooms
 * list (with the microphone choice last made for the session), or, for a session being prepared,
 * one with the page's choice.
 */
function startFirstLink(controller: VoicePanelController, id: number, status: SessionStatus | undefined) {
  if (resumeRequested(id)) {
    void controller.resume().finally(() => {
      if (!controller.isDisposed) clearResumeRequest(id);
    });
  } else if (status === 'preparing') {
    void controller.start();
  }
}

/**
 * The link's controller for session `id`, made and disposed with it, its last state, and the
 * props as of the last render for the link's callbacks and its clean-up.
 */
function useVoiceController(id: number, props: LatestProps) {
  const services = useRoomServices();
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });
  const [controller, setController] = useState<VoicePanelController | null>(null);
  const [state, setState] = useState<VoicePanelState | null>(null);

  useEffect(() => {
    const created = new VoicePanelController({
      id,
      packageHash: latest.current.packageHash,
      services: { api: services.voice, host: services.host, env: services.env },
      page: {
        status: () => latest.current.status,
        messages: () => latest.current.messages,
        collectAudio: () => latest.current.collectAudio,
        changed: setState,
        noticed: (notice) => latest.current.onNotice?.(notice),
        collectAudioChosen: (on) => latest.current.onCollectAudio?.(on),
      },
    });
    setController(created);
    setState(created.state);
    startFirstLink(created, id, latest.current.status);
    return () => {
      created.dispose();
      latest.current.onReady(false);
      latest.current.onStatus(IDLE_VOICE_STATUS);
    };
  }, [id, services]);

  return { controller, current: state ?? controller?.state ?? null, latest };
}

/** Tells the page whether the link is up and what its status line says. */
function useReportedStatus(
  current: VoicePanelState | null,
  message: string,
  { onReady, onStatus }: Pick<VoiceSessionProps, 'onReady' | 'onStatus'>,
) {
  const active = current?.active ?? false;
  const busy = current?.busy ?? false;

  useEffect(() => {
    onReady(active);
  }, [active, onReady]);

  const hasState = current !== null;
  useEffect(() => {
    if (hasState) onStatus({ message, active, busy });
  }, [message, active, busy, onStatus, hasState]);
}

// A stalled microphone is a state of the link, not one of its notices: the log gets it as one.
function useStalledNotice(current: VoicePanelState | null, latest: RefObject<LatestProps>) {
  const stalled = (current?.active ?? false) && (current?.captureStalled ?? false);
  useEffect(() => {
    if (stalled) latest.current.onNotice?.({ kind: 'notice', text: CAPTURE_STALLED_MESSAGE });
  }, [stalled, latest]);
}

function voiceHandle(
  controller: VoicePanelController,
  state: VoicePanelState,
  message: string,
  { status, collectAudio, onCollectAudio }: Pick<VoiceSessionProps, 'status' | 'collectAudio' | 'onCollectAudio'>,
): VoiceHandle {
  return {
    state,
    message,
    status,
    collectAudio,
    setCapture: (on) => {
      onCollectAudio?.(on);
      void controller.setCapture(on);
    },
    start: () => void controller.start(),
    stop: () => void controller.stop(),
    replay: (audioId) => void controller.replay(audioId),
    cancel: (audioId) => void controller.cancel(audioId),
    retry: (audioId) => void controller.retry(audioId),
  };
}

/**
 * Holds the voice link of one session for as long as a snapshot of it is shown, whichever
 * layout draws the panel; keyed by the session id, so a new session gets a new panel.
 */
export function VoiceSession(props: VoiceSessionProps) {
  const { id, status, packageHash, messages, collectAudio, onReady, onStatus, onNotice, onCollectAudio } = props;
  const latestProps = { status, messages, collectAudio, packageHash, onReady, onStatus, onNotice, onCollectAudio };
  const { controller, current, latest } = useVoiceController(id, latestProps);
  const message = current ? displayedMessage(current.message, status, current.active) : '';
  useReportedStatus(current, message, props);
  useStalledNotice(current, latest);

  if (!controller || !current) return null;
  return props.children(voiceHandle(controller, current, message, props));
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
