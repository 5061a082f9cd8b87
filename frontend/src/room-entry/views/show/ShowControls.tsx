// The show controls in one band that stays in view: the way back to the broadcast when this
// console holds no link, the game's pause or resume, the playing line's stop and resume, the
// speakers, live capture, the end of the game and the shortcut help.
import { Keyboard, Loader2, Radio } from 'lucide-react';
import type { ReactNode } from 'react';
import { CaptureSwitch } from '../../voice/MicrophoneControls';
import { SpeakerControls } from '../../voice/SpeakerControls';
import { logSpeakerChange } from '../../eventLog/sessionEvents';
import { isEnded } from '../../feeds/derived';
import { useRoomServices } from '../../services';
import type { EventLog } from '../../eventLog/eventLog';
import type { SessionStatus } from '../../types';
import { PlaybackButtons, type VoiceHandle } from '../../voice/VoicePanel';
import type { GameControls } from '../gameControls';
import { shortcutLabel, withShortcut, type ShortcutAction } from './shortcuts';

export const SHOW_CONTROL_TEXTS = {
  region: '演出控制',
  resume: '恢复播报',
  resuming: '正在恢复播报…',
  resumeHint: '本机未在播报，玩家听不到 AI 主持',
  help: '快捷键',
} as const;

const SIZE = 'h-11 min-w-11 whitespace-nowrap';

export interface ShowControlsProps {
  controls: GameControls;
  status: SessionStatus;
  voice: VoiceHandle | null;
  eventLog: EventLog;
  onPrepareNext(): void;
  onEnd(): void;
  onHelp(): void;
}

/** Sends one game control; disabled while controls are not allowed, or the audio is not ready. */
export function ControlButton({
  controls,
  operation,
  needsAudio = false,
  className,
  shortcut,
  children,
}: {
  controls: GameControls;
  operation: string;
  needsAudio?: boolean;
  className: string;
  shortcut?: { action: ShortcutAction; text: string };
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={className}
      title={shortcut ? withShortcut(shortcut.text, shortcut.action) : undefined}
      aria-keyshortcuts={shortcut ? shortcutLabel(shortcut.action) : undefined}
      disabled={!controls.controlAllowed || (needsAudio && !controls.audioReady)}
      onClick={() => controls.control(operation)}
    >
      {children}
    </button>
  );
}

/** The game's pause and resume, each with the shortcut that stands for it. */
const GAME_CONTROLS = {
  paused: { operation: 'resume', text: '继续游戏', needsAudio: true, look: 'admin-button-success' },
  running: { operation: 'pause', text: '暂停游戏', needsAudio: false, look: 'admin-button-secondary' },
} as const;

function GameControl({
  controls,
  status,
  onPrepareNext,
}: Pick<ShowControlsProps, 'controls' | 'status' | 'onPrepareNext'>) {
  const game = status === 'paused' || status === 'running' ? GAME_CONTROLS[status] : null;
  if (game) {
    return (
      <ControlButton
        controls={controls}
        operation={game.operation}
        needsAudio={game.needsAudio}
        className={`${game.look} ${SIZE}`}
        shortcut={{ action: 'pauseResume', text: game.text }}
      >
        {game.text}
      </ControlButton>
    );
  }
  return (
    <button type="button" className={`admin-button-success ${SIZE}`} onClick={onPrepareNext}>
      准备下一场
    </button>
  );
}

/** While a running or paused game is shown without this console's link: the one way back to it. */
function ResumeBroadcast({ voice }: { voice: VoiceHandle }) {
  const { busy } = voice.state;
  return (
    <div className="flex items-center gap-2 rounded-md border border-amber-400/70 bg-amber-400/15 p-1 pr-3">
      <button
        type="button"
        className={`admin-button-success ${SIZE} px-4 text-base`}
        disabled={busy}
        onClick={voice.start}
      >
        {busy ? (
          <Loader2 size={18} className="animate-spin" aria-hidden="true" />
        ) : (
          <Radio size={18} aria-hidden="true" />
        )}
        {busy ? SHOW_CONTROL_TEXTS.resuming : SHOW_CONTROL_TEXTS.resume}
      </button>
      <span className="text-sm whitespace-nowrap text-amber-100">{SHOW_CONTROL_TEXTS.resumeHint}</span>
    </div>
  );
}

/** The voice link is down while the game goes on. */
export function broadcastDown(voice: VoiceHandle | null, status: SessionStatus): boolean {
  return voice !== null && !voice.state.active && (status === 'running' || status === 'paused');
}

export function ShowControls(props: ShowControlsProps) {
  const { controls, status, voice, eventLog, onEnd, onHelp } = props;
  const { speakers } = useRoomServices();
  const ended = isEnded(status);
  return (
    <section
      aria-label={SHOW_CONTROL_TEXTS.region}
      className="sticky top-0 z-30 flex flex-wrap items-center gap-2 rounded-lg border border-gray-800 bg-gray-950/95 p-2 shadow-lg shadow-black/40 backdrop-blur-sm"
    >
      {voice && broadcastDown(voice, status) ? <ResumeBroadcast voice={voice} /> : null}
      <GameControl controls={controls} status={status} onPrepareNext={props.onPrepareNext} />
      {voice ? (
        <PlaybackButtons
          voice={voice}
          className={`admin-button-secondary ${SIZE}`}
          stopTitle={withShortcut('停止当前播报', 'stopLine')}
        />
      ) : null}
      <SpeakerControls
        speakers={speakers}
        muteTitle={(text) => withShortcut(text, 'mute')}
        onChanged={(change) => logSpeakerChange(eventLog, change)}
      />
      {/* Once the game is over nothing is collected any more, and there is no choice left to make. */}
      {voice && !ended ? (
        <CaptureSwitch
          state={{ active: voice.state.active, meter: voice.state.meter, wanted: voice.collectAudio }}
          switching={voice.state.busy || voice.state.switchingCapture}
          title={(text) => withShortcut(text, 'capture')}
          onChange={voice.setCapture}
        />
      ) : null}
      <div className="ml-auto flex items-center gap-2">
        {!ended ? (
          <button
            type="button"
            className={`admin-button-danger ${SIZE}`}
            disabled={!controls.controlAllowed}
            onClick={onEnd}
          >
            结束并归档本局
          </button>
        ) : null}
        <button
          type="button"
          aria-label={SHOW_CONTROL_TEXTS.help}
          aria-keyshortcuts="?"
          title={withShortcut(SHOW_CONTROL_TEXTS.help, 'help')}
          className={`admin-button-secondary ${SIZE} px-0`}
          onClick={onHelp}
        >
          <Keyboard size={18} aria-hidden="true" />
        </button>
      </div>
    </section>
  );
}
