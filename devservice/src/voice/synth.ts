// Speech for lines without a fixed recording: espeak-ng's Mandarin voice when it is installed,
// else a tone whose length follows the text. Results are kept per text.

import { spawn, spawnSync } from 'node:child_process';
import { fixWavSizes, toneForText } from '../media/wav.js';

const synthTimeoutMs = 15000;

export interface Synthesizer {
  readonly kind: 'espeak-ng' | 'tone';
  speak(text: string): Promise<Buffer>;
}

function espeakAvailable(): boolean {
  const probe = spawnSync('espeak-ng', ['--version'], { stdio: 'ignore', timeout: 5000 });
  return probe.status === 0;
}

function runEspeak(text: string): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const child = spawn('espeak-ng', ['-v', 'cmn', '--stdout'], {
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    const parts: Buffer[] = [];
    const timer = setTimeout(() => child.kill('SIGKILL'), synthTimeoutMs);
    child.stdout.on('data', (d: Buffer) => parts.push(d));
    child.on('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    child.on('close', (code) => {
      clearTimeout(timer);
      const wav = Buffer.concat(parts);
      if (code === 0 && wav.length > 44) resolve(fixWavSizes(wav));
      else reject(new Error(`espeak-ng exited with ${code}`));
    });
    // The text goes through standard input, never through a shell or an argument list.
    child.stdin.end(text);
  });
}

class CachingSynthesizer implements Synthesizer {
  private cache = new Map<string, Promise<Buffer>>();
  constructor(readonly kind: 'espeak-ng' | 'tone') {}

  speak(text: string): Promise<Buffer> {
    const cached = this.cache.get(text);
    if (cached) return cached;
    const made =
      this.kind === 'espeak-ng'
        ? runEspeak(text).catch(() => toneForText(text))
        : Promise.resolve(toneForText(text));
    if (this.cache.size > 500) this.cache.clear();
    this.cache.set(text, made);
    return made;
  }
}

export function createSynthesizer(preferTone = false): Synthesizer {
  return new CachingSynthesizer(!preferTone && espeakAvailable() ? 'espeak-ng' : 'tone');
}
