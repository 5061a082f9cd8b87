import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createSynthesizer } from '../src/voice/synth.js';
import { fixWavSizes, toneForText, wavDurationMs, wavHeader } from '../src/media/wav.js';

function assertConsistentWav(wav: Buffer) {
  assert.equal(wav.toString('ascii', 0, 4), 'RIFF');
  assert.equal(wav.readUInt32LE(4), wav.length - 8, 'RIFF size');
  assert.equal(wav.toString('ascii', 36, 40), 'data');
  assert.equal(wav.readUInt32LE(40), wav.length - 44, 'data size');
}

describe('speech for lines without a recording', () => {
  it('falls back to a tone whose length follows the text', async () => {
    const tone = createSynthesizer(true);
    assert.equal(tone.kind, 'tone');
    const short = await tone.speak('好');
    const long = await tone.speak('请各位玩家依次介绍自己扮演的角色，并说明昨晚十点你在哪里。');
    assertConsistentWav(short);
    assertConsistentWav(long);
    assert.ok(wavDurationMs(long) > wavDurationMs(short) * 4);
    assert.ok(wavDurationMs(long) >= 6000);
    assert.deepEqual(await tone.speak('好'), short, 'the same text gives the same audio');
    assert.deepEqual(toneForText('好'), short);
  });

  it('writes the real sizes into a streamed WAV header', () => {
    const data = Buffer.alloc(1000, 1);
    const streamed = Buffer.concat([wavHeader(0x7ffff000, 22050), data]);
    streamed.writeUInt32LE(0x7ffff024, 4);
    assertConsistentWav(fixWavSizes(streamed));
    assert.deepEqual(fixWavSizes(Buffer.from('not a wav')), Buffer.from('not a wav'));
  });

  const espeak = createSynthesizer();
  it(
    'speaks Mandarin with espeak-ng when it is installed',
    { skip: espeak.kind !== 'espeak-ng' },
    async () => {
      const wav = await espeak.speak('欢迎来到雾港旅馆');
      assertConsistentWav(wav);
      assert.ok(wavDurationMs(wav) > 500);
      assert.notDeepEqual(wav, toneForText('欢迎来到雾港旅馆'));
    },
  );
});
