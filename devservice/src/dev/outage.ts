// A timed outage of the whole service, as if its process were stopped and started again with its
// state kept: the listening socket is closed and every open connection dropped, so clients get
// refused and reset connections; after the given time the service listens on the same address.

import type { Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export class Outage {
  private timer: NodeJS.Timeout | null = null;
  private shutDown = false;

  constructor(private server: Server) {}

  get active(): boolean {
    return this.timer !== null;
  }

  /** Stops serving for `ms`; does nothing while an outage runs or once the service shuts down. */
  begin(ms: number): void {
    const address = this.server.address() as AddressInfo | null;
    if (this.timer || this.shutDown || !address) return;
    this.server.close();
    this.server.closeAllConnections();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.server.listen(address.port, address.address);
    }, ms);
  }

  /** The service is shutting down: a running outage ends without listening again. */
  shutdown(): void {
    this.shutDown = true;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}
