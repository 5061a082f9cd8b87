// Helpers shared by the room console flows: browser flags for sound and a fake microphone, entering
// a room from the rooms list, and reading the simulated session through the control API.
import { randomUUID } from 'node:crypto';
import type { Page } from '@playwright/test';
import config from '../../playwright.config';
import type { DevApi } from '../support/devApi';
import { expect } from '../support/fixtures';

/** Launch options with autoplay allowed and, when given a WAV file, a fake microphone playing it. */
export function soundLaunchOptions(microphoneWav?: string) {
  const base = config.use?.launchOptions ?? {};
  const args = [...(base.args ?? []), '--autoplay-policy=no-user-gesture-required'];
  args.push('--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream');
  if (microphoneWav) args.push(`--use-file-for-fake-audio-capture=${microphoneWav}`);
  return { ...base, args };
}

export interface QueueEntry {
  audioId: string;
  messageId: string;
  status: string;
  text: string;
  positionMs: number;
}

export interface SessionRecord {
  runtime: {
    session: { gameSessionId: number; status: string; revision: number };
    package: { content: { documents: { documentId: string; media: { assetId: string; mimeType: string }[] }[] } };
    messages: { messageId: string; text: string; audioAsset?: { assetId: string } | null }[];
  };
  queue: QueueEntry[];
  microphone: { dmOwner: string; captureGeneration: number };
}

export async function enterRoom(page: Page, roomName: string) {
  const card = page.locator('article').filter({ has: page.getByRole('heading', { name: roomName, exact: true }) });
  await card.getByRole('link', { name: '进入房间' }).click();
  await expect(page.getByRole('heading', { name: roomName, level: 1 })).toBeVisible();
}

export async function latestSessionId(devApi: DevApi, roomId: number): Promise<number> {
  const sessions = await devApi.get<{ gameSessionId: number; roomId: number }[]>('/sessions');
  const mine = sessions.filter((s) => s.roomId === roomId);
  expect(mine.length).toBeGreaterThan(0);
  return mine[mine.length - 1].gameSessionId;
}

/**
 * Prepares a game in the room open on the page, without the microphone, and waits until its
 * audio is ready. Answers the id of the new game session.
 */
export async function prepareGame(page: Page, devApi: DevApi, roomId: number): Promise<number> {
  await page.getByRole('button', { name: '准备游戏' }).click();
  await expect(page.getByText('音频已就绪')).toBeVisible({ timeout: 30_000 });
  return latestSessionId(devApi, roomId);
}

/** Has every tablet of the session ready, starts the game and waits for the live layout. */
export async function startGame(page: Page, devApi: DevApi, id: number) {
  await devApi.post(`/sessions/${id}/table/ready`);
  const start = page.getByRole('button', { name: /开始游戏/ });
  await expect(start).toBeEnabled();
  await start.click();
  await expect(page.getByText('游戏进行中').first()).toBeVisible();
}

/** A room of the seed: its id and the name on its card and its page's heading. */
export interface SeedRoom {
  id: number;
  name: string;
}

/** Enters the room from the rooms list, prepares a game without the microphone and starts it. */
export async function startGameIn(page: Page, devApi: DevApi, room: SeedRoom): Promise<number> {
  await enterRoom(page, room.name);
  const id = await prepareGame(page, devApi, room.id);
  await startGame(page, devApi, id);
  return id;
}

/** Sends a control operation for the session at its current revision, as another console would. */
export async function controlElsewhere(devApi: DevApi, id: number, operation: string) {
  const { session } = await devApi.service<{ session: { revision: number } }>(
    'GET',
    `/admin/game-sessions/${id}/runtime`,
  );
  await devApi.service('POST', `/admin/game-sessions/${id}/control`, {
    operation,
    expectedRevision: session.revision,
    idempotencyKey: randomUUID(),
  });
}

/** A game that another console prepared and started in the room, its table ready; answers its id. */
export async function gameStartedElsewhere(devApi: DevApi, roomId: number): Promise<number> {
  const ref = await devApi.service<{ gameSessionId: number }>('POST', `/admin/rooms/${roomId}/game-sessions/prepare`, {
    idempotencyKey: randomUUID(),
  });
  await devApi.post(`/sessions/${ref.gameSessionId}/table/ready`);
  await controlElsewhere(devApi, ref.gameSessionId, 'start');
  return ref.gameSessionId;
}

export function sessionRecord(devApi: DevApi, id: number): Promise<SessionRecord> {
  return devApi.get<SessionRecord>(`/sessions/${id}`);
}

export async function queueOf(devApi: DevApi, id: number): Promise<QueueEntry[]> {
  return (await sessionRecord(devApi, id)).queue;
}

/** Records, for every audio element that starts playing, its address and start time. */
export async function recordPlayback(page: Page) {
  await page.addInitScript(() => {
    const starts: { src: string; at: number }[] = [];
    (window as unknown as { __playStarts: typeof starts }).__playStarts = starts;
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      this.addEventListener('playing', () => starts.push({ src: this.src, at: this.currentTime }), { once: true });
      return play.call(this);
    };
  });
}

export function playStarts(page: Page): Promise<{ src: string; at: number }[]> {
  return page.evaluate(() => (window as unknown as { __playStarts: { src: string; at: number }[] }).__playStarts);
}

/** Keeps every text that a status line of the page has shown, however briefly. */
export async function recordStatusLines(page: Page) {
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __statusLines: string[] }).__statusLines = seen;
    const note = () => {
      for (const el of document.querySelectorAll('[role="status"]')) {
        const text = el.textContent ?? '';
        if (text && seen[seen.length - 1] !== text) seen.push(text);
      }
    };
    new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
  });
}

export function statusLines(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __statusLines: string[] }).__statusLines);
}
