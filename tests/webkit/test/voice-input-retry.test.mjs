// What is said in the room is filed as the console's voice input; in the program's real web
// view, with WebKit's mock capture device as the microphone, a filing refused once (503) is sent
// again with the same key and lands exactly once.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  beforeEachFetch,
  enterFreshRoom,
  prepareGame,
  refuseVoiceInputs,
  roomConsoleRun,
  startGame,
  waitUntil,
} from '../lib/page.mjs';

const run = roomConsoleRun({ beforeStop: (service) => service('DELETE', '/__dev/faults').catch(() => undefined) });
const { service } = run;

test('a voice input refused once is sent again with its key and lands once', async () => {
  const { driver } = run.session;
  // Record the body of every voice input the page sends.
  const room = await enterFreshRoom(
    run,
    'WebKit 收音',
    `window.__inputs = [];
    ${beforeEachFetch(`(url, init) => {
      if (url.endsWith('/voice/input') && init && typeof init.body === 'string') window.__inputs.push(JSON.parse(init.body));
    }`)}`,
  );

  // With the microphone: WebKit's mock capture device answers.
  const id = await prepareGame(run, room.id, { microphone: true });
  await refuseVoiceInputs(service, id);
  await startGame(run, id);

  // The mock device's sound is cut into utterances (at the latest every 25 s) and filed.
  const filed = await waitUntil(
    driver,
    'a filed voice input',
    async () => (await service('GET', `/__dev/sessions/${id}/voice-inputs`)).inputs[0],
    90_000,
  );
  const sent = await driver.executeScript('return window.__inputs');
  const same = sent.filter((body) => body.idempotencyKey === filed.idempotencyKey);
  assert.equal(same.length, 2, `sent: ${JSON.stringify(sent)}`);
  assert.deepEqual(sent[0], same[0], 'the first text sent is the one refused and filed later');
  assert.deepEqual(await service('GET', '/__dev/faults'), []);
  const { inputs } = await service('GET', `/__dev/sessions/${id}/voice-inputs`);
  assert.equal(inputs.filter((input) => input.idempotencyKey === filed.idempotencyKey).length, 1);
});
