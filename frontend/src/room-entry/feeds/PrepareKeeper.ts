import { httpStatusOf } from '../failure';

export interface PrepareBody {
  idempotencyKey: string;
}

const keyDroppingStatuses = new Set([400, 404, 409]);

/**
 * The prepare request with its idempotency key: the key is kept for the next press until the
 * service answers, or rejects the request with 400, 404 or 409.
 */
export class PrepareKeeper {
  pending: PrepareBody | null = null;

  constructor(
    private readonly newKey: () => string,
    private readonly changed: (pending: PrepareBody | null) => void = () => undefined,
  ) {}

  async prepare<T>(send: (body: PrepareBody) => Promise<T>): Promise<T> {
    const body = this.pending ?? { idempotencyKey: this.newKey() };
    this.set(body);
    try {
      const reply = await send(body);
      this.set(null);
      return reply;
    } catch (error) {
      const status = httpStatusOf(error);
      if (status !== undefined && keyDroppingStatuses.has(status)) this.set(null);
      throw error;
    }
  }

  clear(): void {
    this.set(null);
  }

  private set(pending: PrepareBody | null): void {
    this.pending = pending;
    this.changed(pending);
  }
}
