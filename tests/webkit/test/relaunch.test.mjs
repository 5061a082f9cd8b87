// The desktop program is killed (SIGKILL) in the middle of a line of a running game, with voice
// inputs that the service refused still waiting, and started again on the same profile. The
// rooms list offers the room, one key press re-enters it, the interrupted line goes on from its
// saved position under the same lease owner and the next line plays; the stand-in's playback log
// shows no line claimed twice from the start and none left unplayed, and each refused input lands
// exactly once. The program runs on its own profile folders and is typed on (xdotool), as WebKit
// keeps a WebDriver-driven view's storage in memory only; the test build's mock microphone is
// what the console hears. The time from the relaunch to the line playing again is printed.
import assert from 'node:assert/strict';
import { mkdtemp } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { refuseVoiceInputs, serviceClient } from '../lib/page.mjs';
import { startService } from '../lib/session.mjs';
import { alive, childProcesses } from '../../support/processes.mjs';
import { colourPixels, key, profileStorage, startProgram, startSignedIn, waitFor, windowId } from '../lib/window.mjs';

const LONG_LINE =
  '各位请注意，山庄的钟楼刚刚敲过十二下，管家说今晚的客人里有一位并不是受邀而来，请大家回忆一下自己今天下午都在什么地方，又见过哪些人。';
const NEXT_LINE = '接下来，请每位客人轮流说出自己的线索。';
// The second room of the seed: the second card of the rooms list. Its "进入房间" is eight Tab
// stops into the page (the sidebar's menu button, three pages and "退出登录", "刷新房间", the
// first card's link); the offer to carry on comes before the first card, seven stops in.
const ROOM_ID = 2;
// The page's green of "进入房间", "准备游戏" and the offer's link.
const GREEN = '009966';

const service = serviceClient();
let stand;
before(async () => {
  stand = await startService();
  await service.signIn();
});
after(async () => {
  await service('DELETE', '/__dev/faults').catch(() => undefined);
  await stand?.stop();
});

const log = (id) => service('GET', `/__dev/sessions/${id}/playback-log`);
const queue = async (id) => (await service('GET', `/__dev/sessions/${id}`)).queue;
async function say(id, text) {
  await service('POST', `/__dev/sessions/${id}/say`, { text });
  return waitFor(`the line "${text}" queued`, async () => (await queue(id)).find((item) => item.text === text));
}

/** This session's voice record as the profile's database on disk holds it now. */
async function keptRecord(stored, id) {
  const value = await stored('lumaro_console_voice_sessions');
  return value ? (JSON.parse(value)[String(id)] ?? null) : null;
}

/** Green pixels in a band of the window (rows top…top+height). */
const greenIn = (window, scratch, top, height) => colourPixels(window, scratch, GREEN, `1440x${height}+0+${top}`);

async function tabs(window, count) {
  for (let stop = 0; stop < count; stop++) await key(window, 'Tab');
}

/** Enters the room through its card on the rooms list and prepares a game; answers the session id. */
async function enterRoomAndPrepare(window, scratch) {
  await waitFor('the rooms list', async () => (await greenIn(window, scratch, 150, 80)) > 1000);
  await tabs(window, 8);
  await key(window, 'Return');
  // The room's header with "准备游戏"; then the microphone choice, "返回" and "准备游戏".
  await waitFor('the room page', async () => (await greenIn(window, scratch, 0, 100)) > 1000);
  await key(window, 'Tab', 'space', 'Tab', 'Tab', 'Return');
  const session = await waitFor('the prepared session', async () =>
    (await service('GET', '/__dev/sessions')).filter((s) => s.roomId === ROOM_ID).at(-1),
  );
  return session.gameSessionId;
}

test('a game goes on after the program was killed in the middle of a line', { timeout: 400_000 }, async () => {
  const home = await mkdtemp(path.join(process.env.LUMARO_TEST_HOME ?? '/tmp', 'relaunch-'));
  let { program, window } = await startSignedIn(home);
  try {
    const id = await enterRoomAndPrepare(window, home);
    await refuseVoiceInputs(service, id, { untilCleared: true });
    await service('POST', `/__dev/sessions/${id}/table/ready`, {});
    const owner = await waitFor(
      'the console holding the microphone',
      async () => (await service('GET', `/__dev/sessions/${id}`)).microphone.dmOwner,
      120_000,
    );
    const { revision } = (await service('GET', '/__dev/sessions')).find((s) => s.gameSessionId === id);
    await service('POST', `/admin/game-sessions/${id}/control`, {
      operation: 'start',
      expectedRevision: revision,
      idempotencyKey: `relaunch-${id}`,
    });

    const stored = await profileStorage(home);
    await waitFor(
      'a refused voice input kept on disk',
      async () => ((await keptRecord(stored, id))?.inputs ?? []).length > 0,
      120_000,
    );
    const line = await say(id, LONG_LINE);
    await waitFor('the line renewed past 2 s', async () =>
      (await log(id)).some((e) => e.audioId === line.audioId && e.operation === 'renew' && e.positionMs >= 2_000),
    );
    await waitFor('the line kept on disk', async () => (await keptRecord(stored, id))?.cue?.audioId === line.audioId);
    const queuedBefore = (await queue(id)).map((item) => item.audioId);

    const helpers = childProcesses(program.child.pid);
    program.child.kill('SIGKILL');
    await program.exited;
    await waitFor('the killed program’s web processes to end', async () => !helpers.some(alive));
    const kept = await keptRecord(stored, id);
    const waiting = kept.inputs;
    assert.ok(waiting.length > 0, 'refused inputs kept on disk');
    assert.equal((await service('GET', `/__dev/sessions/${id}/voice-inputs`)).inputs.length, 0);
    await service('DELETE', '/__dev/faults');
    const logged = (await log(id)).length;

    const relaunched = Date.now();
    program = startProgram(home);
    window = await waitFor('the window again', windowId);
    // The offer pushes the cards down: its link is green where the first card's was not.
    await waitFor('the offer to carry on', async () => (await greenIn(window, home, 60, 80)) > 1000, 60_000);
    await tabs(window, 7);
    await key(window, 'Return');
    const resumed = await waitFor(
      'the interrupted line claimed again',
      async () => (await log(id)).slice(logged).find((e) => e.audioId === line.audioId && e.operation === 'claim'),
      60_000,
    );
    const playing = await waitFor('the line renewed after the relaunch', async () =>
      (await log(id)).slice(logged).find((e) => e.audioId === line.audioId && e.operation === 'renew'),
    );
    console.log(`relaunch to the line playing again: ${Date.now() - relaunched} ms (claim at ${resumed.at})`);
    assert.ok(resumed.positionMs >= 2_000, `resumed at ${resumed.positionMs} ms`);
    assert.equal(resumed.owner, owner, 'the same lease owner carries on');
    assert.equal(playing.owner, owner);

    await waitFor(
      'the kept inputs filed',
      async () => {
        const { inputs } = await service('GET', `/__dev/sessions/${id}/voice-inputs`);
        return waiting.every((input) => inputs.some((filed) => filed.idempotencyKey === input.key));
      },
      60_000,
    );

    const next = await say(id, NEXT_LINE);
    const played = [...queuedBefore, next.audioId];
    await waitFor(
      'every line queued before and the next one finished',
      async () =>
        (await queue(id)).filter((item) => played.includes(item.audioId)).every((i) => i.status === 'finished'),
      180_000,
    );
    const { inputs } = await service('GET', `/__dev/sessions/${id}/voice-inputs`);
    const entries = await log(id);
    const fromStart = played.map((audioId) => ({
      audioId,
      claims: entries.filter((e) => e.audioId === audioId && e.operation === 'claim' && e.positionMs === 0).length,
    }));
    // Lines claimed from position 0 more than once; refused inputs not filed exactly once.
    assert.deepEqual(
      {
        twice: fromStart.filter((line) => line.claims > 1),
        filed: waiting.filter((kept) => inputs.filter((i) => i.idempotencyKey === kept.key).length !== 1),
      },
      { twice: [], filed: [] },
    );
  } finally {
    program.child.kill('SIGKILL');
  }
});
