import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  control,
  eachTestRunningSession,
  leaseHeaders,
  runtime,
  type TestLease,
  type TestService,
} from './helpers.js';

function pcm(seconds: number, amplitude: number): Buffer {
  const samples = Math.round(seconds * 16000);
  const buf = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++)
    buf.writeInt16LE(Math.round(Math.sin(i / 5) * amplitude), i * 2);
  return buf;
}

describe('transcription and spoken input', () => {
  let service: TestService;
  let id: number;
  let lease: TestLease;
  eachTestRunningSession((fixture) => ({ service, id, lease } = fixture));

  const transcribe = (body: Buffer, headers = leaseHeaders(lease)) =>
    service.call('POST', `/admin/game-sessions/${id}/voice/transcribe`, body, {
      authorization: `Bearer ${service.token}`,
      'content-type': 'application/octet-stream',
      ...headers,
    });
  const input = (key: string, text: string, command = lease) =>
    service.api('POST', `/admin/game-sessions/${id}/voice/input`, {
      operation: 'state',
      ...command,
      idempotencyKey: key,
      text,
    });

  it('answers the queued transcripts first, then a deterministic one', async () => {
    await service.call('POST', `/__dev/sessions/${id}/transcripts`, {
      texts: ['第一句', '第二句'],
    });
    const speech = pcm(1.2, 8000);
    const texts = [];
    for (let i = 0; i < 4; i++) texts.push((await transcribe(speech)).json().data.text);
    assert.deepEqual(texts.slice(0, 2), ['第一句', '第二句']);
    assert.ok(texts[2].length > 0);
    assert.equal(texts[3], texts[2], 'the same audio gives the same text');
    assert.equal((await transcribe(pcm(1, 20))).json().data.text, '', 'silence gives no text');
    const log = (await service.call('GET', `/__dev/sessions/${id}/voice-inputs`)).json().data;
    assert.deepEqual(
      log.transcriptions.map((t: { samples: number }) => t.samples),
      [19200, 19200, 19200, 19200, 16000],
    );
  });

  it('checks the three lease headers and the body', async () => {
    const speech = pcm(0.5, 8000);
    const cases: Array<[string, Record<string, string>, number]> = [
      ['no headers', {}, 409],
      ['other owner', { ...leaseHeaders(lease), 'x-voice-owner': 'someone' }, 409],
      ['other token', { ...leaseHeaders(lease), 'x-voice-token': 'old' }, 409],
      [
        'old generation',
        { ...leaseHeaders(lease), 'x-capture-generation': String(lease.captureGeneration - 1) },
        409,
      ],
      ['generation not a number', { ...leaseHeaders(lease), 'x-capture-generation': 'x' }, 400],
    ];
    for (const [label, headers, status] of cases) {
      assert.equal((await transcribe(speech, headers as never)).statusCode, status, label);
    }
    assert.equal((await transcribe(Buffer.alloc(3))).statusCode, 400, 'odd byte count');
    const json = await service.call(
      'POST',
      `/admin/game-sessions/${id}/voice/transcribe`,
      { text: 'x' },
      {
        authorization: `Bearer ${service.token}`,
        ...leaseHeaders(lease),
      },
    );
    assert.equal(json.statusCode, 400);
  });

  it('files a spoken input once per key, and the AI host answers it', async () => {
    const key = 'b3c7c3a4-8f0e-4f55-9c55-2f1d3c9f0a11';
    const first = await input(key, '请主持人重复一下规则');
    assert.deepEqual([first.status, first.data.duplicate], [200, false]);
    const repeat = await input(key, '请主持人重复一下规则');
    assert.deepEqual(
      [repeat.status, repeat.data.duplicate, repeat.data.eventId],
      [200, true, first.data.eventId],
    );
    const clash = await input(key, '另一句话');
    assert.equal(clash.status, 409);

    const log = (await service.call('GET', `/__dev/sessions/${id}/voice-inputs`)).json().data;
    assert.deepEqual(
      log.inputs.map((i: { text: string }) => i.text),
      ['请主持人重复一下规则'],
    );
    const snapshot = await runtime(service, id);
    const reply = snapshot.messages.find(
      (m: { replyToEventId: string }) => m.replyToEventId === first.data.eventId,
    );
    assert.ok(reply, 'the AI host replies to the spoken input');
    assert.equal(reply.audience.public, true);
  });

  it('refuses voice requests once the session was paused or stopped under them', async () => {
    await control(service, id, 'pause');
    assert.equal((await transcribe(pcm(0.5, 8000))).statusCode, 409);
    assert.equal((await input('k-paused', '暂停时说的话')).status, 409);
    await control(service, id, 'resume');
    assert.equal((await input('k-running', '继续')).status, 200);
    await control(service, id, 'stop');
    assert.equal((await transcribe(pcm(0.5, 8000))).statusCode, 409);
    assert.equal((await input('k-stopped', '结束后')).status, 409);
  });

  it('refuses input of a former generation after the floor changed hands', async () => {
    const snapshot = await runtime(service, id);
    await service.call('POST', `/__dev/sessions/${id}/floor`, {
      participantId: snapshot.participants[0].participantId,
    });
    assert.equal((await input('k-floor', '玩家发言时')).status, 409);
    await service.call('POST', `/__dev/sessions/${id}/floor`, { participantId: null });
    assert.equal((await input('k-old-gen', '旧代数')).status, 409);
    const state = await service.api('POST', `/admin/game-sessions/${id}/voice/microphone`, {
      operation: 'claim',
      ...lease,
    });
    const current = { ...lease, captureGeneration: state.data.captureGeneration };
    assert.equal((await input('k-new-gen', '新代数', current)).status, 200);
  });
});
