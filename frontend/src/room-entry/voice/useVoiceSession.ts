// The voice link of the session shown, held for as long as its snapshot is: one panel controller
// per session id, made and disposed with it, and the handle that the layouts and the page read
// the link's state from and act on it with.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { clearResumeRequest, resumeRequested } from '../../shared/runningRoom';
import { useRoomServices } from '../services';
import type { Message, SessionNotice, SessionStatus } from '../types';
import { CAPTURE_STALLED_MESSAGE, type VoiceHandle } from './VoicePanel';
import { displayedMessage, VoicePanelController, type VoicePanelState } from './VoicePanelController';

export interface VoiceSessionInput {
  /** The session whose link is held; null while none is. */
  id: number | null;
  status: SessionStatus | undefined;
  packageHash: string;
  messages: Message[];
  collectAudio: boolean;
  /** Every notice of the voice link, for the event log. */
  onNotice(notice: SessionNotice): void;
  /** Told the host's new choice to collect audio. */
  onCollectAudio(on: boolean): void;
}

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
 * input as of the last render for the link's reads and reports.
 */
function useVoiceController(input: VoiceSessionInput) {
  const { id } = input;
  const services = useRoomServices();
  const latest = useRef(input);
  useEffect(() => {
    latest.current = input;
  });
  const [held, setHeld] = useState<{ id: number; controller: VoicePanelController } | null>(null);
  const [state, setState] = useState<VoicePanelState | null>(null);

  useEffect(() => {
    if (id === null) return;
    const created = new VoicePanelController({
      id,
      packageHash: latest.current.packageHash,
      services: { api: services.voice, host: services.host, env: services.env },
      page: {
        status: () => latest.current.status,
        messages: () => latest.current.messages,
        collectAudio: () => latest.current.collectAudio,
        changed: setState,
        noticed: (notice) => latest.current.onNotice(notice),
        collectAudioChosen: (on) => latest.current.onCollectAudio(on),
      },
    });
    setHeld({ id, controller: created });
    setState(created.state);
    startFirstLink(created, id, latest.current.status);
    return () => {
      created.dispose();
      setHeld((before) => (before?.controller === created ? null : before));
    };
  }, [id, services]);

  // A controller made for another session is not shown, even before its successor is made.
  const controller = held !== null && held.id === id ? held.controller : null;
  return { controller, current: controller ? (state ?? controller.state) : null, latest };
}

// A stalled microphone is a state of the link, not one of its notices: the log gets it as one.
function useStalledNotice(current: VoicePanelState | null, latest: RefObject<VoiceSessionInput>) {
  const stalled = (current?.active ?? false) && (current?.captureStalled ?? false);
  useEffect(() => {
    if (stalled) latest.current.onNotice({ kind: 'notice', text: CAPTURE_STALLED_MESSAGE });
  }, [stalled, latest]);
}

function voiceHandle(
  controller: VoicePanelController,
  state: VoicePanelState,
  { status, collectAudio, onCollectAudio }: VoiceSessionInput,
): VoiceHandle {
  return {
    state,
    message: displayedMessage(state.message, status, state.active),
    status,
    collectAudio,
    setCapture: (on) => {
      onCollectAudio(on);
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
 * The handle of the voice link of session `input.id`, null while none is held or while its
 * controller is being made; the one place the link's status is kept.
 */
export function useVoiceSession(input: VoiceSessionInput): VoiceHandle | null {
  const { controller, current, latest } = useVoiceController(input);
  useStalledNotice(current, latest);
  return controller && current ? voiceHandle(controller, current, input) : null;
}
