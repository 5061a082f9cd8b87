// What is said in the room is filed as the console's voice input; in the program's real web
// view, with WebKit's mock capture device as the microphone, a filing refused once (503) is sent
// again with the same key and lands exactly once.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { buttonWith, byText, located, press, serviceClient, signIn, waitUntil } from '../lib/page.mjs';
import { startLumaroSession } from '../lib/session.mjs';

const service = serviceClient();
let session;

before(async () => {
  session = await startLumaroSession({ service: true });
  await service.signIn();
});

after(async () => {
  await service('DELETE', '/__dev/faults').catch(() => undefined);
  await session?.stop();
});

test('a voice input refused once is sent again with its key and lands once', async () => {
  const { driver } = session;
  // A room of its own, bound to the four-seat script, so that earlier runs leave no session in it.
  const room = await service('POST', '/admin/rooms', { name: `WebKit 收音 ${Date.now()}`, scriptId: 3 });
  for (let seat = 1; seat <= 4; seat++) {
    await service('POST', '/admin/tablets', { remark: `${room.name}-${seat}`, roomId: room.id, isActive: true });
  }
  await signIn(driver, session.url('/'));

  // Record the body of every voice input the page sends.
  await driver.executeScript(`
    window.__inputs = [];
    const fetchBefore = window.fetch;
    window.fetch = (input, init) => {
      const url = String(input instanceof Request ? input.url : input);
      if (url.endsWith('/voice/input') && init && typeof init.body === 'string') window.__inputs.push(JSON.parse(init.body));
      return fetchBefore(input, init);
    };
    return window.__lumaroRouter.navigate({ to: '/room-entry/${room.id}' });
  `);
  await located(driver, By.xpath(`//h1[normalize-space(.)=${JSON.stringify(room.name)}]`));

  // With the microphone: WebKit's mock capture device answers.
  await press(driver, await located(driver, By.xpath('//label[contains(., "不使用麦克风")]/input')));
  await press(driver, buttonWith('准备游戏'));
  await located(driver, byText('现场收音、播放设备和本场固定录音已准备'));
  const sessions = await service('GET', '/__dev/sessions');
  const id = sessions.filter((s) => s.roomId === room.id).at(-1).gameSessionId;
  await service('POST', '/__dev/faults', {
    route: `/admin/game-sessions/${id}/voice/input`,
    method: 'POST',
    kind: 'status',
    status: 503,
  });
  await service('POST', `/__dev/sessions/${id}/table/ready`, {});
  await press(driver, buttonWith('开始游戏'));
  await located(driver, byText('游戏进行中'));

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
