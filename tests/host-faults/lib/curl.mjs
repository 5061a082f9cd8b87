// One request by curl, a process of its own, so that the time measured is the server's answer
// (connect to last byte) and not the test's event loop, which may be busy with its own sockets.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

/**
 * GETs `url`, or POSTs `jsonBody` to it as JSON; `headers` are further header lines.
 * Resolves with the status (0 when the server closed without answering), the body and
 * milliseconds.
 */
export async function curl(url, { jsonBody, headers = [] } = {}) {
  const args = ['-s', '-o', '-', '-w', '\n%{http_code} %{time_total}', url];
  for (const header of headers) args.push('-H', header);
  if (jsonBody !== undefined)
    args.push('-H', 'content-type: application/json', '--data-binary', jsonBody);
  let stdout;
  try {
    ({ stdout } = await execFileAsync('curl', args));
  } catch (failed) {
    // curl ends with an error status when the connection is refused or reset.
    if (typeof failed.stdout !== 'string') throw failed;
    stdout = failed.stdout;
  }
  const split = stdout.lastIndexOf('\n');
  const [status, seconds] = stdout.slice(split + 1).split(' ');
  return { status: Number(status), body: stdout.slice(0, split), ms: Number(seconds) * 1000 };
}
