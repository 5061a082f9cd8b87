// Entering a running room: from the press on the room's entry in the rooms list to the room's
// transcript drawn with its newest line, timed in the page (a click listener that runs first
// takes the start; the end is the first frame after the newest line is in the transcript).
import { signedInContext } from './live-room.mjs';

function inPageWatchEntry({ lastLine }) {
  window.__benchEntry = new Promise((resolve) => {
    let pressed = 0;
    const drawn = () => {
      const region = document.querySelector('section[aria-label="对话字幕"]');
      return region !== null && region.textContent.includes(lastLine);
    };
    const afterFrame = () =>
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - pressed), 0));
    document.addEventListener('click', () => {
      pressed = performance.now();
      const observer = new MutationObserver(() => {
        if (!drawn()) return;
        observer.disconnect();
        afterFrame();
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    }, { capture: true, once: true });
  });
}

/**
 * Milliseconds from the press on room `roomId`'s entry until its transcript shows `lastLine`, on
 * a fresh signed-in page that has loaded the rooms list (and so the page's scripts but the room's).
 */
export async function timeEntry(browser, { pageUrl, signIn, roomId, lastLine }) {
  const context = await signedInContext(browser, signIn);
  try {
    const page = await context.newPage();
    await page.goto(`${pageUrl}/`);
    await page.getByRole('heading', { name: '房间管理' }).waitFor();
    const entry = page.locator(`a[href="/room-entry/${roomId}"]`);
    await entry.waitFor();
    await page.evaluate(inPageWatchEntry, { lastLine });
    await entry.click();
    return await page.evaluate(() => window.__benchEntry);
  } finally {
    await context.close();
  }
}

/**
 * Entries into each of `rooms` (each `{ roomId, lastLine }`), `rounds` times, the rooms taking
 * turns within a round so that the machine's load falls on all of them alike.
 */
export async function timeEntries(browser, { pageUrl, signIn, rooms, rounds }) {
  const times = rooms.map(() => []);
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? rooms.map((_, i) => i) : rooms.map((_, i) => i).reverse();
    for (const i of order) times[i].push(await timeEntry(browser, { pageUrl, signIn, ...rooms[i] }));
  }
  return times;
}
