// The page of the desktop program's real web view is reloaded in the middle of a line of a
// running game (the page's own run ends as abruptly as in a crash; the web view's local storage
// stays), with a voice input that the service refused still waiting. The rooms list offers the
// room, one press re-enters it, the interrupted line goes on from its saved position under the
// same lease owner and the next line plays; the stand-in's playback log shows no line claimed
// twice from the start and none left unplayed, and the refused input lands exactly once.
// (Across a restart of the program, WebKit gives a driven view a fresh profile each time: the
// restart itself is covered by frontend/e2e/resilience/relaunch.spec.ts.)
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { enterFreshRoom, located, prepareGame, press, refuseVoiceInputs, roomConsoleRun } from '../lib/page.mjs';
import { startGame, waitUntil } from '../lib/page.mjs';

const run = roomConsoleRun({ beforeStop: (service) => service('DELETE', '/__dev/faults').catch(() => undefined) });
const { service } = run;
const LONG_LINE =
  '各位请注意，山庄的钟楼刚刚敲过十二下，管家说今晚的客人里有一位并不是受邀而来，请大家回忆一下自己今天下午都在什么地方，又见过哪些人。';
const NEXT_LINE = '接下来，请每位客人轮流说出自己的线索。';

const log = (id) => service('GET', `/__dev/sessions/${id}/playback-log`);
const queue = async (id) => (await service('GET', `/__dev/sessions/${id}`)).queue;
const keptInputs = (driver, id) =>
  driver.executeScript(
    `const kept = JSON.parse(localStorage.getItem('lumaro_console_voice_sessions') || '{}')[arguments[0]];
     return (kept && kept.inputs) || [];`,
    String(id),
  );

async function say(driver, id, text) {
  await service('POST', `/__dev/sessions/${id}/say`, { text });
  return waitUntil(driver, `the line "${text}" queued`, async () => (await queue(id)).find((i) => i.text === text));
}

test(
  'a reload in the middle of a line resumes the line and files the waiting input once',
  { timeout: 400_000 },
  async () => {
    const { driver } = run.session;
    const room = await enterFreshRoom(run, 'WebKit 续播');
    const id = await prepareGame(run, room.id, { microphone: true });
    await refuseVoiceInputs(service, id, { untilCleared: true });
    await startGame(run, id);

    // WebKit's mock microphone is heard between the lines; its inputs are refused and kept.
    await waitUntil(
      driver,
      'a refused voice input kept by the page',
      async () => (await keptInputs(driver, id)).length > 0,
      120_000,
    );
    const owner = (await service('GET', `/__dev/sessions/${id}`)).microphone.dmOwner;
    const line = await say(driver, id, LONG_LINE);
    await waitUntil(driver, 'the line renewed past 2 s', async () =>
      (await log(id)).some((e) => e.audioId === line.audioId && e.operation === 'renew' && e.positionMs >= 2_000),
    );
    const waiting = await keptInputs(driver, id);
    const queuedBefore = (await queue(id)).map((item) => item.audioId);
    await service('DELETE', '/__dev/faults');
    const logged = (await log(id)).length;

    await driver.navigate().refresh();
    const offer = await located(
      driver,
      By.xpath(`//a[normalize-space(.)=${JSON.stringify(`继续主持：${room.name}`)}]`),
    );
    await press(driver, offer);
    const resumed = await waitUntil(driver, 'the interrupted line claimed again', async () =>
      (await log(id)).slice(logged).find((e) => e.audioId === line.audioId && e.operation === 'claim'),
    );
    assert.ok(resumed.positionMs >= 2_000, `resumed at ${resumed.positionMs} ms`);
    assert.equal(resumed.owner, owner, 'the same lease owner carries on');

    await waitUntil(
      driver,
      'the kept inputs filed',
      async () => {
        const { inputs } = await service('GET', `/__dev/sessions/${id}/voice-inputs`);
        return waiting.every((kept) => inputs.some((input) => input.idempotencyKey === kept.key));
      },
      60_000,
    );
    const { inputs } = await service('GET', `/__dev/sessions/${id}/voice-inputs`);
    for (const kept of waiting) {
      assert.equal(inputs.filter((input) => input.idempotencyKey === kept.key).length, 1, `input ${kept.text}`);
    }

    const next = await say(driver, id, NEXT_LINE);
    const played = [...queuedBefore, next.audioId];
    await waitUntil(
      driver,
      'every line queued before and the next one finished',
      async () =>
        (await queue(id)).filter((item) => played.includes(item.audioId)).every((item) => item.status === 'finished'),
      180_000,
    );
    const entries = await log(id);
    for (const audioId of played) {
      const fromStart = entries.filter((e) => e.audioId === audioId && e.operation === 'claim' && e.positionMs === 0);
      assert.ok(fromStart.length <= 1, `${audioId} claimed ${fromStart.length} times from the start`);
    }
  },
);
