// Everything the service holds, and resetting it to a seed.

import type { Clock } from './clock.js';
import { Accounts } from './auth.js';
import { Catalog } from './catalog/catalog.js';
import type { SeedFile } from './catalog/seed.js';
import { SessionRegistry } from './sessions/registry.js';
import { createSynthesizer, type Synthesizer } from './voice/synth.js';
import { FaultTable } from './http/faults.js';
import { DownloadTickets } from './catalog/downloads.js';

export interface LoadedSeed {
  seed: SeedFile;
  baseDir: string;
  path?: string;
}

export class ServiceState {
  catalog!: Catalog;
  sessions!: SessionRegistry;
  readonly accounts: Accounts;
  readonly faults = new FaultTable();
  readonly downloads: DownloadTickets;
  readonly synthesizer: Synthesizer;
  /** Origin of the service as clients reach it, for absolute URLs it hands out. */
  publicOrigin = 'http://127.0.0.1:8790';
  /** The seed file the service started with, which a reset without another file loads again. */
  readonly seedPath: string | null;
  private listeners: Array<(state: ServiceState) => void> = [];

  constructor(
    readonly clock: Clock,
    seed: LoadedSeed,
    admin: { phone: string; password: string },
    options: { synthesizer?: Synthesizer } = {},
  ) {
    this.accounts = new Accounts(admin.phone, admin.password);
    this.downloads = new DownloadTickets(clock);
    this.synthesizer = options.synthesizer ?? createSynthesizer();
    this.seedPath = seed.path ?? null;
    this.load(seed);
  }

  /** Replaces the catalogue and drops every session; sign-ins and faults stay. */
  load(seed: LoadedSeed): void {
    this.catalog = new Catalog(this.clock, seed.seed, seed.baseDir);
    this.sessions = new SessionRegistry(this.catalog, this.clock);
    for (const listener of this.listeners) listener(this);
  }

  /** Called after every load, e.g. so the autopilot can follow the new registry. */
  onLoad(listener: (state: ServiceState) => void): void {
    this.listeners.push(listener);
    listener(this);
  }
}
