// The live room's shortcuts, bound to the document while the live layout is shown. Each does
// what its button does, and nothing where its button would be disabled.
import { useEffect, useRef } from 'react';
import { captureOn } from '../../voice/MicrophoneControls';
import { logSpeakerChange } from '../../eventLog/sessionEvents';
import type { EventLog } from '../../eventLog/eventLog';
import { useRoomServices } from '../../services';
import type { SessionStatus } from '../../types';
import type { VoiceHandle } from '../../voice/VoicePanel';
import type { GameControls } from '../gameControls';
import { modalDialogOpen, shortcutFor, type ShortcutAction } from './shortcuts';

/** What the shortcuts act on: the same as the buttons they stand for. */
export interface ShortcutProps {
  controls: GameControls;
  status: SessionStatus;
  voice: VoiceHandle | null;
  eventLog: EventLog;
}

export interface ShortcutTargets {
  onNewestLine(): void;
  onEventLog(): void;
  onHelp(): void;
}

function useShortcutActions(props: ShortcutProps, targets: ShortcutTargets): Record<ShortcutAction, () => void> {
  const { speakers } = useRoomServices();
  const { voice, status } = props;
  const { controlAllowed, audioReady, control } = props.controls;
  return {
    pauseResume: () => {
      if (!controlAllowed) return;
      if (status === 'running') control('pause');
      else if (status === 'paused' && audioReady) control('resume');
    },
    stopLine: () => {
      const playing = voice?.state.queue.find((item) => item.status === 'playing');
      if (voice?.state.active && playing) voice.cancel(playing.audioId);
    },
    mute: () => {
      const muted = !speakers.volume.muted;
      speakers.setMuted(muted);
      logSpeakerChange(props.eventLog, { muted });
    },
    capture: () => {
      if (!voice || voice.state.busy || voice.state.switchingCapture) return;
      const { active, meter } = voice.state;
      voice.setCapture(!captureOn({ active, meter, wanted: voice.collectAudio }));
    },
    newestLine: targets.onNewestLine,
    eventLog: targets.onEventLog,
    help: targets.onHelp,
  };
}

export function useShowShortcuts(props: ShortcutProps, targets: ShortcutTargets): void {
  const actions = useShortcutActions(props, targets);
  const latest = useRef(actions);
  useEffect(() => {
    latest.current = actions;
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const action = shortcutFor(event, modalDialogOpen);
      if (!action) return;
      event.preventDefault();
      latest.current[action]();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);
}
