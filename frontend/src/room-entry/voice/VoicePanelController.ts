// The voice panel's state and its voice link: starting, stopping and replaying, without a view.
import { LevelMeter } from './levelMeter';
import { failureText } from '../failure';
import { finishBeforeSignOut } from '../../lib/signOutWork';
import type { QueueItem, SessionNotice, SessionStatus } from '../types';
import { VoiceLink, type LinkSession, type UnsentInput, type VoiceLinkEvents, type VoiceServices } from './VoiceLink';
import { keptVoiceSession, VoiceSessionMemory, type KeptStorage } from './voiceSessionMemory';

export const PANEL_FIRST_MESSAGE = '开场前准备本场资料；公开话术由 DM 播放。现场收音可选。';
export const PAUSED_MESSAGE = '场次已暂停，播放位置已保留';
export const RESUMED_MESSAGE = '音频已就绪，继续当前场次。';
export const LINK_STOPPED_MESSAGE = 'DM 采集和播放已停止';

export interface VoicePanelState {
  message: string;
  queue: QueueItem[];
  active: boolean;
  busy: boolean;
  /** Completed / total of the host's media preparation while it runs. */
  progress: { completed: number; total: number } | null;
  /** The running link has had no microphone blocks for a while. */
  captureStalled: boolean;
  /** Recognised inputs of the running link that wait to be filed. */
  inputsWaiting: number;
  /** Recognised inputs that stopped links never got filed, oldest first. */
  unsent: UnsentInput[];
  /** The input level of the microphone while the running link captures; null without capture. */
  meter: LevelMeter | null;
  /** Live capture is being turned on or off. */
  switchingCapture: boolean;
}

/** What the panel's controller reads of the page and tells it. */
export interface VoicePanelPage extends LinkSession {
  /** The page's choice to collect audio, for a start not given one. */
  collectAudio(): boolean;
  changed(state: VoicePanelState): void;
  /** Every notice of the panel and its link, each one, however soon the next follows. */
  noticed(notice: SessionNotice): void;
  /** The microphone choice a resumed link starts with (the one last made for the session). */
  collectAudioChosen(on: boolean): void;
}

export interface VoicePanelSetup {
  id: number;
  packageHash: string;
  page: VoicePanelPage;
  services: VoiceServices;
  /** Where the session's links keep what the next one carries on with; local storage by default. */
  storage?: KeptStorage;
}

/** The message the panel shows and reports: a saved pause reads as ready once the session runs. */
export function displayedMessage(message: string, status: SessionStatus | undefined, active: boolean): string {
  return message === PAUSED_MESSAGE && status === 'running' && active ? RESUMED_MESSAGE : message;
}

export const queueStatusWords: Record<string, string> = {
  pending: '等待播报',
  playing: '正在播报',
  finished: '播报完成',
  failed: '播报失败',
  interrupted: '播放中断',
  cancelled: '已停止',
};

/** The panel before any link: nothing queued, nothing running, nothing waiting. */
export const IDLE_PANEL_STATE: VoicePanelState = {
  message: PANEL_FIRST_MESSAGE,
  queue: [],
  active: false,
  busy: false,
  progress: null,
  captureStalled: false,
  inputsWaiting: 0,
  unsent: [],
  meter: null,
  switchingCapture: false,
};

export class VoicePanelController {
  state: VoicePanelState;
  link: VoiceLink | null = null;
  private disposed = false;
  /** Counts the links made; a link's reports count while it is the latest and still held. */
  private made = 0;
  private readonly memory: VoiceSessionMemory;
  private readonly page: VoicePanelPage;

  constructor(private readonly setup: VoicePanelSetup) {
    this.page = setup.page;
    this.memory = setup.storage ? new VoiceSessionMemory(setup.storage, setup.id) : keptVoiceSession(setup.id);
    // Inputs that earlier links of the session could not file stay in sight until one does.
    this.state = { ...IDLE_PANEL_STATE, unsent: this.memory.inputs() };
    const status = this.page.status();
    if (status === 'completed' || status === 'stopped') this.memory.forget();
  }

  get isDisposed(): boolean {
    return this.disposed;
  }

  private update(patch: Partial<VoicePanelState>, notice?: SessionNotice): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    this.page.changed(this.state);
    if (patch.message !== undefined) this.page.noticed(notice ?? { kind: 'notice', text: patch.message });
  }

  /** Starts a link again for a session that a link of this console ran when it went away. */
  resume(): Promise<void> {
    const on = this.memory.collectAudio() ?? this.page.collectAudio();
    this.page.collectAudioChosen(on);
    return this.start(undefined, on, true);
  }

  async start(replayAudioId?: string, collectAudio = this.page.collectAudio(), resumed = false): Promise<void> {
    if (this.disposed) return;
    const { id, packageHash, services } = this.setup;
    this.memory.setCollectAudio(collectAudio);
    this.update({ busy: true, progress: null });
    const events = this.linkEvents(++this.made);
    const { memory, page: session } = this;
    const link = new VoiceLink({ id, packageHash, collectAudio, session, events, memory, resumed, services });
    this.link = link;
    try {
      await link.start(replayAudioId);
      if (this.link === link && !link.stopped) this.update({ active: true });
    } catch (error) {
      if (this.link === link) {
        this.link = null;
        this.update({ message: failureText(error), active: false });
      }
    } finally {
      this.update({ busy: false, progress: null });
    }
  }

  /** What link number `made` tells the panel; its inputs count even once it is no longer the panel's. */
  private linkEvents(made: number): VoiceLinkEvents {
    const own = () => this.made === made && this.link !== null;
    return {
      notice: (notice) => own() && this.update({ message: notice.text }, notice),
      queue: (queue) => own() && this.update({ queue }),
      closed: () => own() && this.update({ active: false, captureStalled: false, meter: null }),
      progress: (completed, total) => own() && this.update({ progress: { completed, total } }),
      captureStalled: (captureStalled) => {
        if (!own()) return;
        // Without blocks the last reading would stand still: the meter shows silence instead.
        if (captureStalled) this.state.meter?.clear();
        this.update({ captureStalled });
      },
      capturing: (sampleRate) => {
        if (!own()) return;
        this.state.meter?.clear();
        this.update({ meter: sampleRate === null ? null : new LevelMeter(sampleRate) });
      },
      level: (block) => {
        if (own()) this.state.meter?.add(block);
      },
      inputsWaiting: (inputsWaiting) => own() && this.update({ inputsWaiting }),
      unsent: (inputs) => {
        const shown = new Set(this.state.unsent.map((input) => input.key));
        this.update({ unsent: [...this.state.unsent, ...inputs.filter((input) => !shown.has(input.key))] });
      },
      // An input an earlier link left is in sight until a later link files it.
      inputFiled: (key) => this.update({ unsent: this.state.unsent.filter((input) => input.key !== key) }),
    };
  }

  async stop(): Promise<void> {
    const link = this.link;
    this.update({ busy: true });
    try {
      await link?.stop();
    } finally {
      if (this.link === link) this.link = null;
      this.update({ active: false, message: LINK_STOPPED_MESSAGE, busy: false });
    }
  }

  /** Turns live capture of the running link on or off; a refusal is shown, the link goes on. */
  async setCapture(on: boolean): Promise<void> {
    const link = this.link;
    if (!link || !this.state.active || this.state.switchingCapture) return;
    this.memory.setCollectAudio(on);
    this.update({ switchingCapture: true });
    try {
      if (on) await link.startCapture();
      else link.stopCapture();
    } catch (error) {
      if (this.link === link) this.update({ message: failureText(error) });
    } finally {
      this.update({ switchingCapture: false });
    }
  }

  /** "重新播报": the running link replays the item; without one a new link replays it first. */
  async replay(audioId: string): Promise<void> {
    if (this.state.active && this.link) {
      await this.guard(this.link.replay(audioId));
    } else {
      await this.start(audioId);
    }
  }

  async cancel(audioId: string): Promise<void> {
    if (this.link) await this.guard(this.link.cancel(audioId));
  }

  async retry(audioId: string): Promise<void> {
    if (this.link) await this.guard(this.link.retry(audioId));
  }

  private async guard(step: Promise<void>): Promise<void> {
    try {
      await step;
    } catch (error) {
      this.update({ message: failureText(error) });
    }
  }

  /** The panel went away: stop the link and report nothing more. */
  dispose(): void {
    this.disposed = true;
    const link = this.link;
    this.link = null;
    // Its last reports and the lease release go out with the sign-in still stored.
    if (link) finishBeforeSignOut(link.stop());
  }
}
