// Download addresses of app releases: short-lived tickets in the query, since the system
// browser that opens them sends no sign-in token. The file bytes are made on demand.

import { randomBytes } from 'node:crypto';
import { Readable } from 'node:stream';
import type { Clock } from '../clock.js';
import { downloadTicketMs } from '../settings.js';
import { Prng, seedOf } from '../media/prng.js';
import type { AppRelease } from './types.js';

export class DownloadTickets {
  private tickets = new Map<string, { releaseId: number; expiresAt: number }>();
  constructor(private clock: Clock) {}

  issue(releaseId: number): string {
    const now = this.clock.now();
    for (const [t, v] of this.tickets) if (v.expiresAt <= now) this.tickets.delete(t);
    const ticket = randomBytes(24).toString('base64url');
    this.tickets.set(ticket, { releaseId, expiresAt: now + downloadTicketMs });
    return ticket;
  }

  valid(ticket: string | undefined, releaseId: number): boolean {
    const entry = ticket ? this.tickets.get(ticket) : undefined;
    return !!entry && entry.releaseId === releaseId && entry.expiresAt > this.clock.now();
  }
}

/** The installation package: a zip-like header, then deterministic bytes up to `fileSize`. */
export function releaseFile(release: AppRelease): Readable {
  const prng = new Prng(seedOf(`${release.fileName}:${release.versionName}`));
  const total = release.fileSize;
  let sent = 0;
  return new Readable({
    read() {
      if (sent >= total) {
        this.push(null);
        return;
      }
      const size = Math.min(64 * 1024, total - sent);
      const chunk = Buffer.allocUnsafe(size);
      prng.fill(chunk);
      if (sent === 0) Buffer.from('PK\x03\x04', 'latin1').copy(chunk, 0, 0, Math.min(4, size));
      sent += size;
      this.push(chunk);
    },
  });
}
