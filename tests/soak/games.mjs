// What the soak's game drivers share: the room they play on, its newest session, and a polled wait.

export const ROOM = { id: 1, name: 'A01 雾港厅' };

/** The newest game session of the soak's room in the stand-in, or null when it has none. */
export async function latestSessionId(client) {
  const sessions = await client.dev('GET', '/sessions');
  const ours = sessions.filter((s) => s.roomId === ROOM.id).map((s) => s.gameSessionId);
  return ours.length ? Math.max(...ours) : null;
}

/** Resolves once `condition()` is true, checking every `pauseMs`; fails after `timeoutMs`. */
export async function waitFor(condition, timeoutMs, pauseMs = 500) {
  const until = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > until) throw new Error(`condition not met within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
}
