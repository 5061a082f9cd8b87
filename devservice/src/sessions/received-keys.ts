// Every idempotency key that reached the service with a prepare or control request, counted per
// receipt, so that tests can tell a designed re-send (same key) from a duplicate action (new key).

export interface ReceivedPrepareKey {
  key: string;
  roomId: number;
  /** Requests that carried this key. */
  count: number;
}

export interface ReceivedControlKey {
  key: string;
  gameSessionId: number;
  operation: string;
  count: number;
}

export class ReceivedKeys {
  private prepareKeys = new Map<string, ReceivedPrepareKey>();
  private controlKeys = new Map<string, ReceivedControlKey>();

  prepare(key: string, roomId: number): void {
    const seen = this.prepareKeys.get(key);
    if (seen) seen.count += 1;
    else this.prepareKeys.set(key, { key, roomId, count: 1 });
  }

  control(key: string, gameSessionId: number, operation: string): void {
    const id = `${gameSessionId}\n${key}`;
    const seen = this.controlKeys.get(id);
    if (seen) seen.count += 1;
    else this.controlKeys.set(id, { key, gameSessionId, operation, count: 1 });
  }

  /** In order of first receipt. */
  list(): { prepare: ReceivedPrepareKey[]; control: ReceivedControlKey[] } {
    return {
      prepare: [...this.prepareKeys.values()].map((k) => ({ ...k })),
      control: [...this.controlKeys.values()].map((k) => ({ ...k })),
    };
  }
}
