// With the microphone in use, what is said in the room becomes text filed as the console's voice
// input. The fake microphone plays a WAV file of quiet and speech-like sound in a loop.
import { expect, test } from '../support/fixtures';
import { enterRoom, latestSessionId, queueOf, recordStatusLines, soundLaunchOptions, statusLines } from './roomSupport';
import { writeSpeechWav } from '../../../tests/support/speechWav.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const wavDir = mkdtempSync(join(tmpdir(), 'lumaro-room-mic-'));
const wav = writeSpeechWav(join(wavDir, 'speech.wav'));

test.afterAll(() => rmSync(wavDir, { recursive: true, force: true }));

test.use({ launchOptions: soundLaunchOptions(wav) });

interface VoiceInputs {
  inputs: { text: string; idempotencyKey: string; captureGeneration: number }[];
  transcriptions: { samples: number; text: string }[];
}

test('speech in the room is transcribed and filed as voice input', async ({ consolePage: page, devApi }) => {
  test.setTimeout(120_000);
  await recordStatusLines(page);
  await page.reload();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
  await enterRoom(page, 'A08 月光厅');
  const box = page.getByRole('checkbox', { name: '不使用麦克风' });
  await box.uncheck();
  await page.getByRole('button', { name: '准备游戏' }).click();
  await expect(page.getByRole('status')).toHaveText('现场收音、播放设备和本场固定录音已准备', { timeout: 30_000 });
  await expect(box).toBeDisabled();
  const id = await latestSessionId(devApi, 8);
  await devApi.post(`/sessions/${id}/table/ready`);
  await page.getByRole('button', { name: /开始游戏/ }).click();

  // Nothing is captured while the console's own lines play.
  await expect
    .poll(async () => (await queueOf(devApi, id)).every((item) => item.status === 'finished'), { timeout: 30_000 })
    .toBe(true);
  const during = await devApi.get<VoiceInputs>(`/sessions/${id}/voice-inputs`);

  await expect
    .poll(async () => (await devApi.get<VoiceInputs>(`/sessions/${id}/voice-inputs`)).inputs.length, {
      timeout: 30_000,
    })
    .toBeGreaterThan(during.inputs.length);
  const { inputs, transcriptions } = await devApi.get<VoiceInputs>(`/sessions/${id}/voice-inputs`);
  const filed = inputs.at(-1)!;
  expect(filed.text).not.toBe('');
  expect(filed.idempotencyKey).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  // One whole utterance, not a fragment and not two joined: at most half a second of pre-roll,
  // about 1.2 s of sound and a second of quiet. Chromium's fake device skips blocks when the
  // machine is starved (1.87 s seen under a load of 40 on 15 CPUs), so the lower bound is one
  // second; two utterances joined would be over 5 s (the sound repeats every 4 s).
  const utterance = transcriptions.at(-1)!;
  expect(utterance.samples).toBeGreaterThan(16_000);
  expect(utterance.samples).toBeLessThan(16_000 * 3.5);
  await expect.poll(() => statusLines(page)).toContain(`现场语音已保存：${filed.text}`);
});
