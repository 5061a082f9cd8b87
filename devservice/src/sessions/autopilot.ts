// The table playing by itself at a human pace (the --autopilot mode): after a prepare the
// tablets enter, prepare the package and pick seats one by one; after the start the AI host
// opens a timed activity, players ask questions in public and in private, and the AI host ends
// the game. Time counts only while the session is preparing or running, so a pause holds it.

import type { ServiceState } from '../state.js';
import { askQuestion, enterTablets, prepareTablets, sayLine, seatPlayers } from './table.js';
import { endGame, startActivity } from './ai-host.js';
import { isEnded } from './session.js';
import type { GameSession } from './types.js';

interface Step {
  atMs: number;
  run: (session: GameSession) => void;
}

interface Followed {
  session: GameSession;
  phase: 'preparing' | 'running';
  elapsedMs: number;
  next: number;
  steps: Step[];
}

const tickMs = 500;
const activityCapMs = 60_000;

export class Autopilot {
  private followed = new Map<number, Followed>();
  private lastTick: number;
  private timer: NodeJS.Timeout | null = null;

  /** With `ownTimer` false the caller drives `tick()` (tests do, with a manual clock). */
  constructor(
    private state: ServiceState,
    ownTimer = true,
  ) {
    this.lastTick = state.clock.now();
    state.onLoad((s) => {
      this.followed.clear();
      s.sessions.onPrepared = (session) => this.follow(session);
    });
    if (ownTimer) {
      this.timer = setInterval(() => this.tick(), tickMs);
      this.timer.unref();
    }
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
  }

  private follow(session: GameSession): void {
    this.followed.set(session.gameSessionId, {
      session,
      phase: 'preparing',
      elapsedMs: 0,
      next: 0,
      steps: this.preparingSteps(session),
    });
  }

  private preparingSteps(session: GameSession): Step[] {
    const steps: Step[] = [];
    let at = 2500;
    const ids = session.participants.map((p) => p.tabletId);
    for (const tabletId of ids) {
      steps.push({
        atMs: at,
        run: (s) => enterTablets(s, { tabletIds: [tabletId] }, this.state.clock),
      });
      at += 1500;
    }
    for (const tabletId of ids) {
      steps.push({ atMs: at, run: (s) => prepareTablets(s, { tabletIds: [tabletId] }) });
      at += 1200;
    }
    for (const tabletId of ids) {
      steps.push({ atMs: at, run: (s) => seatPlayers(s, { tabletIds: [tabletId] }) });
      at += 1500;
    }
    return steps;
  }

  private runningSteps(): Step[] {
    const clock = this.state.clock;
    const entered = (s: GameSession, index: number) => {
      const players = s.participants.filter((p) => p.enteredAt);
      return players.length ? players[index % players.length] : undefined;
    };
    return [
      {
        atMs: 12_000,
        run: (s) => {
          const template = s.locked.content.activities[0];
          const duration =
            template?.durationMs == null
              ? activityCapMs
              : Math.min(template.durationMs, activityCapMs);
          startActivity(s, clock, template?.documentId, duration);
        },
      },
      {
        atMs: 22_000,
        run: (s) => {
          const p = entered(s, 0);
          if (p)
            askQuestion(
              s,
              { participantId: p.participantId, text: '书房的门当时是从里面锁上的吗？' },
              clock,
            );
        },
      },
      {
        atMs: 38_000,
        run: (s) => {
          const p = entered(s, 1);
          if (p) {
            askQuestion(
              s,
              {
                participantId: p.participantId,
                text: '我可以偷偷查看别人的线索卡吗？',
                type: 'private_chat',
              },
              clock,
            );
          }
        },
      },
      {
        atMs: 52_000,
        run: (s) => sayLine(s, { text: '还剩最后一点时间，请大家抓紧交流线索。' }, clock),
      },
      { atMs: 95_000, run: (s) => endGame(s, clock) },
    ];
  }

  tick(): void {
    const now = this.state.clock.now();
    const delta = Math.max(0, now - this.lastTick);
    this.lastTick = now;
    for (const [id, f] of this.followed) {
      const s = f.session;
      if (isEnded(s)) {
        this.followed.delete(id);
        continue;
      }
      if (f.phase === 'preparing' && s.status !== 'preparing') {
        f.phase = 'running';
        f.elapsedMs = 0;
        f.next = 0;
        f.steps = this.runningSteps();
      }
      if (s.status !== f.phase) continue;
      f.elapsedMs += delta;
      while (f.next < f.steps.length && f.steps[f.next].atMs <= f.elapsedMs && !isEnded(s)) {
        const step = f.steps[f.next++];
        try {
          step.run(s);
        } catch {
          // A step that no longer fits (a seat taken by hand, a player gone) is skipped.
        }
      }
    }
  }
}
