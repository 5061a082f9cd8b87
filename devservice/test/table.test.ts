import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  control,
  eachTestReadySession,
  eachTestService,
  readySession,
  runtime,
  type TestService,
} from './helpers.js';

describe('simulated table', () => {
  let service: TestService;
  let id: number;
  eachTestReadySession((fixture) => ({ service, id } = fixture));

  const dev = async (path: string, body: unknown = {}) => {
    const res = await service.call('POST', `/__dev/sessions/${id}/${path}`, body);
    return { status: res.statusCode, ...res.json() };
  };

  it('answers public and private questions with replies that name the question', async () => {
    await control(service, id, 'start');
    const snapshot = await runtime(service, id);
    const [p1, p2] = snapshot.participants;
    const pub = await dev('questions', { participantId: p1.participantId, text: '门是锁着的吗？' });
    const priv = await dev('questions', {
      participantId: p2.participantId,
      text: '我能单独搜证吗？',
      type: 'private_chat',
    });
    assert.equal(pub.status, 200);
    const after = await runtime(service, id);
    assert.deepEqual(
      after.questions.map((q: { event: { type: string; participantId: number } }) => [
        q.event.type,
        q.event.participantId,
      ]),
      [
        ['public', p1.participantId],
        ['private_chat', p2.participantId],
      ],
    );
    const replyTo = (eventId: string) =>
      after.messages.find((m: { replyToEventId: string }) => m.replyToEventId === eventId);
    assert.equal(replyTo(pub.data.event.eventId).audience.public, true);
    const privateReply = replyTo(priv.data.event.eventId);
    assert.deepEqual(privateReply.audience, { public: false, participantIds: [p2.participantId] });
    const queued = (await service.api('GET', `/admin/game-sessions/${id}/voice/queue`)).data;
    assert.ok(
      !queued.some((i: { messageId: string }) => i.messageId === privateReply.messageId),
      'private replies are not broadcast',
    );

    const decisions = (await service.api('GET', `/admin/game-sessions/${id}/decisions`)).data;
    assert.ok(decisions.length >= 3);
    for (const d of decisions) {
      assert.equal(d.status, 'committed');
      assert.ok(d.model && d.plan.reason && d.decisionId);
    }
    assert.equal(decisions[0].plan.action, 'private_reply', 'newest decision first');
  });

  it('holds answers while paused and gives them after the resume', async () => {
    await control(service, id, 'start');
    await control(service, id, 'pause');
    const q = await dev('questions', { text: '暂停时的问题' });
    const paused = await runtime(service, id);
    assert.ok(
      !paused.messages.some(
        (m: { replyToEventId: string }) => m.replyToEventId === q.data.event.eventId,
      ),
    );
    await control(service, id, 'resume');
    const resumed = await runtime(service, id);
    assert.ok(
      resumed.messages.some(
        (m: { replyToEventId: string }) => m.replyToEventId === q.data.event.eventId,
      ),
    );
  });

  it('counts a timed activity down while running, freezes it while paused and closes it at zero', async () => {
    await control(service, id, 'start');
    const opened = await dev('activities', { documentId: 'fog-search', durationMs: 60000 });
    assert.equal(opened.status, 200);
    const remaining = async () =>
      (await runtime(service, id)).activities.find(
        (a: { activityId: string }) => a.activityId === opened.data.activityId,
      );

    service.clock.advance(10000);
    assert.equal((await remaining()).remainingMs, 50000);
    await control(service, id, 'pause');
    service.clock.advance(30000);
    assert.deepEqual(
      [(await remaining()).status, (await remaining()).remainingMs],
      ['open', 50000],
    );
    await control(service, id, 'resume');
    service.clock.advance(20000);
    assert.equal((await remaining()).remainingMs, 30000);
    const before = (await runtime(service, id)).session.revision;
    await service.call('POST', '/__dev/clock/advance', { ms: 30000 });
    const closed = await remaining();
    assert.deepEqual([closed.status, closed.remainingMs], ['ended', 0]);
    const after = await runtime(service, id);
    assert.ok(after.session.revision > before, 'closing the activity is a change');

    const untimed = await dev('activities', { durationMs: null });
    const listed = (await runtime(service, id)).activities.find(
      (a: { activityId: string }) => a.activityId === untimed.data.activityId,
    );
    assert.deepEqual([listed.status, listed.remainingMs], ['open', null]);
  });

  it('says package lines with their recording and free lines without', async () => {
    await control(service, id, 'start');
    const fixed = await dev('say', { cue: 'closing' });
    assert.ok(fixed.data.message.audioAsset?.assetId);
    const free = await dev('say', { text: '自由发挥的一句话' });
    assert.equal(free.data.message.audioAsset, null);
    const withRecording = await dev('say', { text: '配一段录音', recording: true });
    assert.ok(withRecording.data.message.audioAsset);
    assert.equal((await dev('say', { cue: 'no-such-line' })).status, 404);
    assert.equal((await dev('say', { text: '  ' })).status, 400);
  });

  it('pauses on a failure of the AI host, which a retry resumes with a new decision', async () => {
    await control(service, id, 'start');
    const failed = await dev('ai-failure', { error: '模型调用超时' });
    assert.equal(failed.data.session.status, 'paused');
    const decisions = (await service.api('GET', `/admin/game-sessions/${id}/decisions`)).data;
    assert.deepEqual(
      [decisions[0].status, decisions[0].plan, decisions[0].error],
      ['failed', null, '模型调用超时'],
    );
    const retried = await control(service, id, 'retry');
    assert.equal(retried.data.session.status, 'running');
    const after = (await service.api('GET', `/admin/game-sessions/${id}/decisions`)).data;
    assert.deepEqual([after[0].status, after[0].plan.action], ['committed', 'retry']);
  });

  it('ends the game as completed only while it runs', async () => {
    assert.equal((await dev('end')).status, 409);
    await control(service, id, 'start');
    const ended = await dev('end');
    assert.equal(ended.data.session.status, 'completed');
    const closing = ended.data.messages.at(-1);
    assert.ok(closing.audioAsset, 'the closing line has its recording');
    assert.equal((await control(service, id, 'stop')).status, 409);
    assert.equal((await dev('questions', { text: '结束后' })).status, 409);
  });

  it('enters, prepares and seats named tablets and refuses bad seats', async () => {
    const other = (
      await service.api('POST', '/admin/rooms/2/game-sessions/prepare', { idempotencyKey: 'seat' })
    ).data.gameSessionId;
    const devOther = async (path: string, body: unknown) => {
      const res = await service.call('POST', `/__dev/sessions/${other}/${path}`, body);
      return { status: res.statusCode, ...res.json() };
    };
    const snap = await runtime(service, other);
    const [t1, t2] = snap.participants.map((p: { tabletId: number }) => p.tabletId);
    assert.equal(
      (await devOther('tablets/seat', { assignments: [{ tabletId: t1, seatId: 'seat-2' }] }))
        .status,
      409,
      'not entered',
    );
    const entered = await devOther('tablets/enter', { tabletIds: [t1, t2], nicknames: ['小王'] });
    const [e1, e2] = entered.data.participants;
    assert.deepEqual(
      [e1.nickname, e2.nickname.length > 0, entered.data.participants[2].enteredAt],
      ['小王', true, null],
    );
    assert.equal(
      (await devOther('tablets/seat', { assignments: [{ tabletId: t1, seatId: 'seat-2' }] }))
        .status,
      200,
    );
    assert.equal(
      (await devOther('tablets/seat', { assignments: [{ tabletId: t2, seatId: 'seat-2' }] }))
        .status,
      409,
      'seat taken',
    );
    assert.equal(
      (await devOther('tablets/seat', { assignments: [{ tabletId: t2, seatId: 'seat-99' }] }))
        .status,
      404,
    );
    assert.equal((await devOther('tablets/enter', { tabletIds: [99999] })).status, 404);
  });
});

describe('control API access', () => {
  let service: TestService;
  eachTestService((fresh) => (service = fresh));

  it('accepts only loopback callers and console origins', async () => {
    const remote = await service.app.inject({
      method: 'GET',
      url: '/__dev/health',
      remoteAddress: '192.0.2.10',
    });
    assert.equal(remote.statusCode, 403);
    const foreign = await service.app.inject({
      method: 'GET',
      url: '/__dev/health',
      headers: { origin: 'https://example.com' },
    });
    assert.equal(foreign.statusCode, 403);
    const local = await service.app.inject({
      method: 'GET',
      url: '/__dev/health',
      headers: { origin: 'http://localhost:5173' },
    });
    assert.equal(local.statusCode, 200);
  });

  it('resets to the seed, dropping sessions and catalogue changes', async () => {
    await readySession(service);
    await service.api('DELETE', '/admin/rooms/1');
    const reset = await service.call('POST', '/__dev/reset');
    assert.deepEqual(reset.json().data, { rooms: 45 });
    assert.equal((await service.api('GET', '/admin/rooms/1')).status, 200);
    assert.equal((await service.api('GET', '/admin/rooms/1/game-sessions/latest')).data, null);
    const missing = await service.call('POST', '/__dev/reset', {
      seedFile: '/nonexistent/seed.json',
    });
    assert.equal(missing.statusCode, 400);
  });
});
