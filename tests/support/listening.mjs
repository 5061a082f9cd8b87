// Child processes that report their address with a line "listening on http://…" on standard
// output (the stand-in service, the loopback shell): waiting for that line, and stopping the
// child again. The end-to-end tests and the benchmarks start theirs with these.

/**
 * Watches a child spawned with piped standard output and error: `url` resolves with the address
 * of its first line "listening on URL", or rejects when the child exits before that or has not
 * said it within `timeoutMs` (it is then killed). `output()` is what the child printed so far,
 * the last 64 KiB of both streams. The pipes are read for the child's whole life, so a chatty
 * child never blocks on a full pipe.
 */
export function watchListening(child, name, timeoutMs) {
  let output = '';
  const keep = (chunk) => (output = (output + chunk).slice(-65_536));
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${name} did not report its address within ${timeoutMs} ms:\n${output}`));
    }, timeoutMs);
    const onData = () => {
      const match = /listening on (http:\/\/\S+)/.exec(output);
      if (!match) return;
      clearTimeout(timer);
      child.stdout.off('data', onData);
      resolve(match[1]);
    };
    child.stdout.on('data', onData);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`${name} exited (${signal ?? code}) before listening:\n${output}`));
    });
  });
  return { url, output: () => output };
}

/** Ends a child with SIGTERM, with SIGKILL after 5 s; resolves once it has exited. */
export function stopChild(child) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) return done();
    const force = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(force);
      done();
    });
    child.kill('SIGTERM');
  });
}
