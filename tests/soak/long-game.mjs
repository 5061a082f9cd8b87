// The soak's long game: one game played fast until it holds a given number of messages. The
// soak drives the table itself through the stand-in's control API (the autopilot would end the
// game after a minute and a half): the players' tablets get ready at once, then every second the
// AI host says a few lines, most of them to one player alone (a private line is not broadcast,
// so the playback queue stays as long as an evening's, each line taking seconds to play: about one
// line for the whole table every 20 seconds at the default pace, with room between them for the
// microphone), and every 5 seconds a player asks a question that the AI host answers (one in ten
// in public). As in the short games, the game's first voice input is refused once (503). The
// page's objects are read against the runtime answer's size after the first 1 000 messages and
// at the end.
import {
  gameCompleted,
  playedGame,
  prepareOnPage,
  refuseFirstVoiceInput,
  startOnPage,
  waitForStartEnabled,
} from './games.mjs';

export const EARLY_MESSAGES = 1000;
const TICK_MS = 1000;
// Out of every this many lines of the AI host, one goes to the whole table.
const PUBLIC_EVERY = 160;
// A question every this many ticks.
const QUESTION_EVERY = 5;

/** The page's objects after forced collection and the runtime answer's size, at one moment. */
async function memoryReading(sampler, client, id, messages) {
  const { objects } = await sampler.take(`${messages} messages`);
  const runtime = await client.admin('GET', `/admin/game-sessions/${id}/runtime`);
  const answerBytes = Buffer.byteLength(JSON.stringify(runtime));
  return { messages, objects, answerBytes, ratio: objects / answerBytes };
}

/**
 * Prepares a game on the page, gets the table ready and starts it; answers the session id and
 * the fault that refuses its first voice input.
 */
async function startGame(page, client, log) {
  const { id, start } = await prepareOnPage(page, client);
  await client.dev('POST', `/sessions/${id}/table/ready`);
  await waitForStartEnabled(page, { timeout: 180_000, polling: 500 });
  const fault = await refuseFirstVoiceInput(client, id);
  await startOnPage(page, start);
  log(`session ${id}: running, the table played by the soak`);
  return { id, fault };
}

/** Resolves once the page shows revision `revision` of the session or a newer one. */
function pageReaches(page, revision) {
  return page.waitForFunction(
    (wanted) => {
      const shown = /版本：v(\d+)/.exec(document.body.textContent ?? '');
      return shown !== null && Number(shown[1]) >= wanted;
    },
    revision,
    { timeout: 60_000, polling: 500 },
  );
}

/** One tick of the table: a few lines of the AI host and, now and then, a question. */
async function playTick(client, id, tick, perTick, players) {
  let messages = 0;
  for (let i = 0; i < perTick; i++) {
    const line = tick * perTick + i;
    const body = { text: `第 ${line + 1} 句：灯塔的影子又移动了一格，线索指向码头的仓库。` };
    if (line % PUBLIC_EVERY !== 0) body.privateTo = [players[line % players.length]];
    ({ runtime: { messages: { length: messages } } } = await client.dev('POST', `/sessions/${id}/say`, body));
  }
  if (tick % QUESTION_EVERY === 0) {
    const { runtime } = await client.dev('POST', `/sessions/${id}/questions`, {
      participantId: players[tick % players.length],
      text: `第 ${tick / QUESTION_EVERY + 1} 个问题：仓库的钥匙最后在谁手里？`,
      type: tick % (10 * QUESTION_EVERY) === 0 ? 'public' : 'private_chat',
    });
    messages = runtime.messages.length;
  }
  return messages;
}

/**
 * Plays one game until it holds `messages` messages, at a pace that gets there in about
 * `paceMinutes`, then ends it and waits for its queue to be played; answers what the soak judges.
 */
export async function playLongGame(page, { client, sampler, log, sentKeys }, { messages, paceMinutes }) {
  const { id, fault } = await startGame(page, client, log);
  const started = Date.now();
  const { runtime: ready } = await client.dev('GET', `/sessions/${id}`);
  const players = ready.participants.map((p) => p.participantId);
  const perTick = Math.max(1, Math.ceil(messages / ((paceMinutes * 60_000) / TICK_MS)));
  let held = 0;
  let early = null;
  for (let tick = 0; held < messages; tick++) {
    const due = started + tick * TICK_MS;
    if (due > Date.now()) await new Promise((resolve) => setTimeout(resolve, due - Date.now()));
    held = await playTick(client, id, tick, perTick, players);
    if (tick % 60 === 0) log(`session ${id}: ${held} messages`);
    if (early === null && held >= EARLY_MESSAGES) early = await memoryReading(sampler, client, id, held);
  }
  const playedMinutes = (Date.now() - started) / 60_000;
  log(`session ${id}: ${held} messages after ${playedMinutes.toFixed(1)} min`);
  // The page shows the newest line before the game ends, so the reading covers all of it.
  const last = await client.dev('GET', `/sessions/${id}`);
  await pageReaches(page, last.runtime.session.revision);
  const late = await memoryReading(sampler, client, id, held);
  await client.dev('POST', `/sessions/${id}/end`);
  await gameCompleted(page, 60_000);
  log(`session ${id}: ended, waiting for its queue to be played`);
  const game = await playedGame(page, client, { id, fault, sentKeys, timeoutMs: 600_000 });
  log(`session ${id}: ${game.status}, ${game.queue.length} lines, ${game.inputs} voice inputs`);
  return { ...game, playedMinutes, memory: { early, late } };
}
