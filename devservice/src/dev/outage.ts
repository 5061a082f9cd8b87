// A timed outage of the whole service, as if its process were stopped and started again with its
// state kept: the listening socket is closed and every open connection dropped, so clients get
// refused and reset connections; after the given time the service listens on the same address.

import type { Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export class Outage {
  private timer: NodeJS.Timeout | null = null;
  private until = 0;
  private closed = false;

  constructor(private server: Server) {}

  get active(): boolean {
    return this.timer !== null;
  }

  /** Starts an outage of `ms` (or lengthens the running one); answers when it ends. */
  begin(ms: number, now: number): number {
    if (this.closed) return now;
    this.until = Math.max(this.until, now + ms);
    if (this.timer) {
      clearTimeout(this.timer);
    } else {
      const address = this.server.address() as AddressInfo | null;
      if (!address) return now;
      const { port, address: host } = address;
      this.server.close();
      this.server.closeAllConnections();
      this.restart = () => this.server.listen(port, host);
    }
    this.timer = setTimeout(() => this.end(), this.until - now);
    return this.until;
  }

  /** Listens again at once (the service shuts down instead when `shuttingDown`). */
  end(shuttingDown = false): void {
    if (!this.timer) return;
    clearTimeout(this.timer);
    this.timer = null;
    this.until = 0;
    if (shuttingDown) this.closed = true;
    else this.restart();
  }

  private restart: () => void = () => undefined;
}
