// Filing what was said in the room fails once, in both ways a request can fail: refused before
// it took effect (503), and taken while its answer was lost. Each recognised text is sent again
// with the same key and lands exactly once.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, test } from '../support/fixtures';
import { enterRoom, latestSessionId, recordStatusLines, soundLaunchOptions, statusLines } from '../room/roomSupport';
import { writeSpeechWav } from '../../../tests/support/speechWav.mjs';

const ROOM_ID = 8;
const ROOM = 'A08 月光厅';
const wavDir = mkdtempSync(join(tmpdir(), 'lumaro-voice-retry-'));
const wav = writeSpeechWav(join(wavDir, 'speech.wav'));

test.afterAll(() => rmSync(wavDir, { recursive: true, force: true }));
test.use({ launchOptions: soundLaunchOptions(wav) });

interface VoiceInputs {
  inputs: { text: string; idempotencyKey: string }[];
}

test('a failed voice input is sent again with its key and lands once', async ({ consolePage: page, devApi }) => {
  test.setTimeout(150_000);
  const sent: { key: string; text: string }[] = [];
  page.on('request', (request) => {
    if (request.method() === 'POST' && request.url().endsWith('/voice/input')) {
      const body = JSON.parse(request.postData() ?? '{}') as { idempotencyKey: string; text: string };
      sent.push({ key: body.idempotencyKey, text: body.text });
    }
  });
  await recordStatusLines(page);
  await page.reload();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  await enterRoom(page, ROOM);
  await page.getByRole('checkbox', { name: '不使用麦克风' }).uncheck();
  await page.getByRole('button', { name: '准备游戏' }).click();
  await expect(page.getByRole('status')).toHaveText('现场收音、播放设备和本场固定录音已准备', { timeout: 30_000 });
  const id = await latestSessionId(devApi, ROOM_ID);
  await devApi.post(`/sessions/${id}/table/ready`);
  const route = `/admin/game-sessions/${id}/voice/input`;
  await devApi.post('/faults', { route, method: 'POST', kind: 'status', status: 503 });
  await page.getByRole('button', { name: /开始游戏/ }).click();

  const filed = () => devApi.get<VoiceInputs>(`/sessions/${id}/voice-inputs`).then((r) => r.inputs);
  // The first text is refused once, then filed under the key it was first sent with.
  await expect.poll(async () => (await filed()).length, { timeout: 60_000 }).toBe(1);
  const first = (await filed())[0];
  expect(sent.filter((s) => s.key === first.idempotencyKey).length).toBe(2);
  expect(sent[0]).toEqual({ key: first.idempotencyKey, text: first.text });

  // The next one is filed but its answer is lost; the repeat is recognised, not filed again.
  await devApi.post('/faults', { route, method: 'POST', kind: 'drop', bytes: 0 });
  await expect.poll(() => sent.length, { timeout: 60_000 }).toBeGreaterThanOrEqual(4);
  await expect.poll(async () => (await filed()).length, { timeout: 30_000 }).toBeGreaterThanOrEqual(2);
  const second = (await filed())[1];
  expect(sent.filter((s) => s.key === second.idempotencyKey).length).toBe(2);
  const inputs = await filed();
  expect(new Set(inputs.map((i) => i.idempotencyKey)).size).toBe(inputs.length);
  await expect.poll(() => statusLines(page)).toContain(`现场语音已保存：${second.text}`);
});
