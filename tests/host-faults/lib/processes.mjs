// Child processes of the tests: started with a "listening on http://127.0.0.1:N" line awaited,
// stopped by their own pid, and all of them killed when the test process exits.
import { spawn } from 'node:child_process';
import { once } from 'node:events';

const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

/**
 * Starts `command` and waits for its listening line.
 * @returns {Promise<{ origin: string, pid: number, child: import('node:child_process').ChildProcess,
 *   output: () => string, stop: () => Promise<void>, kill9: () => Promise<void> }>}
 */
export async function startListening(command, args, { name, timeoutMs = 60_000, env } = {}) {
  const child = spawn(command, args, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  });
  running.add(child);
  let output = '';
  const exited = once(child, 'exit');
  exited.then(() => running.delete(child));
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`${name}: no listening line within ${timeoutMs} ms\n${output}`));
    }, timeoutMs);
    const onData = (chunk) => {
      output += chunk;
      const found = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    };
    child.stdout.setEncoding('utf8').on('data', onData);
    child.stderr.setEncoding('utf8').on('data', (chunk) => (output += chunk));
    exited.then(([code, signal]) => {
      clearTimeout(timer);
      reject(new Error(`${name} ended (${code ?? signal}) before listening\n${output}`));
    });
  });
  const end = async (signal) => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill(signal);
    await exited;
  };
  return {
    origin,
    pid: child.pid,
    child,
    output: () => output,
    stop: () => end('SIGTERM'),
    kill9: () => end('SIGKILL'),
  };
}
