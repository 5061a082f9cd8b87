import { describe, it, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { control, runtime, startService, type TestService } from './helpers.js';
import { Autopilot } from '../src/sessions/autopilot.js';

describe('autopilot', () => {
  let service: TestService;
  let pilot: Autopilot;
  beforeEach(async () => {
    service = await startService();
    pilot = new Autopilot(service.state, false);
  });
  afterEach(() => service.close());

  /** Moves the clock in half-second steps, as the real timer would. */
  const play = (ms: number) => {
    for (let t = 0; t < ms; t += 500) {
      service.clock.advance(500);
      service.state.sessions.tick();
      pilot.tick();
    }
  };

  it('readies the table at a human pace, then plays and ends the game by itself', async () => {
    const id = (
      await service.api('POST', '/admin/rooms/1/game-sessions/prepare', { idempotencyKey: 'auto' })
    ).data.gameSessionId;
    play(2000);
    assert.ok(
      (await runtime(service, id)).participants.every(
        (p: { enteredAt: null }) => p.enteredAt === null,
      ),
      'nobody at once',
    );
    play(3000);
    const entering = (await runtime(service, id)).participants.filter(
      (p: { enteredAt: string | null }) => p.enteredAt,
    );
    assert.ok(entering.length > 0 && entering.length < 6, 'tablets enter one after the other');
    play(40_000);
    const ready = await runtime(service, id);
    assert.ok(
      ready.participants.every(
        (p: { seatId: string; resourcesHash: string }) =>
          p.seatId && p.resourcesHash === ready.package.contentHash,
      ),
    );
    assert.equal(ready.session.status, 'preparing', 'the console starts the game, not the table');

    assert.equal((await control(service, id, 'start')).status, 200);
    play(13_000);
    const running = await runtime(service, id);
    assert.equal(running.activities.length, 1);
    assert.equal(running.activities[0].status, 'open');

    await control(service, id, 'pause');
    const heldQuestions = running.questions.length;
    play(60_000);
    const paused = await runtime(service, id);
    assert.equal(paused.questions.length, heldQuestions, 'a pause holds the table');
    assert.equal(paused.activities[0].remainingMs, running.activities[0].remainingMs);

    await control(service, id, 'resume');
    play(30_000);
    const asked = await runtime(service, id);
    assert.deepEqual(
      asked.questions.map((q: { event: { type: string } }) => q.event.type),
      ['public', 'private_chat'],
    );
    for (const q of asked.questions) {
      assert.ok(
        asked.messages.some(
          (m: { replyToEventId: string }) => m.replyToEventId === q.event.eventId,
        ),
      );
    }
    play(60_000);
    const ended = await runtime(service, id);
    assert.equal(ended.session.status, 'completed');
    assert.ok(ended.activities.every((a: { status: string }) => a.status !== 'open'));
    const decisions = (await service.api('GET', `/admin/game-sessions/${id}/decisions`)).data;
    assert.equal(decisions[0].plan.action, 'end_game');
  });
});
