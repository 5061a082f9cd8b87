// Holds the page's requests to the service that match, so a test decides when, in which order
// and with what each is answered.
import type { Page, Route } from '@playwright/test';

export interface HeldRequest {
  route: Route;
  /** Lets the request go on to the service (through the fixtures' redirection). */
  pass(): Promise<void>;
  /** Answers with the service's real answer whose envelope `data` is replaced by `data`. */
  answerWithData(data: unknown): Promise<void>;
  /** Resolves when the page has received the answer and has had a task and a frame to use it. */
  handled(): Promise<void>;
}

export interface HeldRequests {
  /** The n-th held request (0-based), once it has arrived. */
  nth(index: number): Promise<HeldRequest>;
  count(): number;
}

/** Holds every request of `method` whose path (after the service origin) matches `path`. */
export async function holdRequests(
  page: Page,
  serviceUrl: string,
  method: string,
  path: RegExp,
): Promise<HeldRequests> {
  const arrived: HeldRequest[] = [];
  const waiting = new Map<number, (held: HeldRequest) => void>();
  const actualService = process.env.LUMARO_E2E_SERVICE_URL ?? serviceUrl;
  await page.route(
    (url) => url.href.startsWith(serviceUrl) && path.test(url.pathname),
    async (route) => {
      if (route.request().method() !== method) return route.fallback();
      const finished = page
        .waitForEvent('requestfinished', { predicate: (request) => request === route.request(), timeout: 0 })
        .then(() => page.evaluate(() => new Promise((resolve) => setTimeout(() => requestAnimationFrame(resolve), 0))))
        .then(() => undefined);
      finished.catch(() => {}); // the page may close first
      const held: HeldRequest = {
        route,
        pass: () => route.fallback(),
        answerWithData: async (data) => {
          const url = actualService + route.request().url().slice(serviceUrl.length);
          const response = await route.fetch({ url });
          const body = (await response.json()) as Record<string, unknown>;
          await route.fulfill({ response, json: { ...body, data } });
        },
        handled: () => finished,
      };
      arrived.push(held);
      waiting.get(arrived.length - 1)?.(held);
    },
  );
  return {
    nth: (index) =>
      index < arrived.length ? Promise.resolve(arrived[index]) : new Promise((resolve) => waiting.set(index, resolve)),
    count: () => arrived.length,
  };
}
