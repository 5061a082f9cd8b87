// Processes seen through /proc: whether one still runs and which ones a program started, for
// the tests and benchmarks that kill a program and wait until its helpers have gone too.
import { readdirSync, readFileSync } from 'node:fs';

/** Whether a process with this id still exists. */
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** The ids of the processes whose parent is `pid` (for a program: its web and network processes). */
export function childProcesses(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      if (Number(/^PPid:\s+(\d+)/m.exec(status)?.[1]) === pid) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}
