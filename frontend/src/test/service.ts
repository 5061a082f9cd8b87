// A stand-in of the online service for unit tests: records every request and answers each with
// the reply set for the test.
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { afterAll, afterEach, beforeAll } from 'vitest';

export const SERVICE = import.meta.env.VITE_API_BASE_URL as string;

export interface SeenRequest {
  method: string;
  url: URL;
  path: string;
  headers: Headers;
  body: string;
}

type Reply = (request: SeenRequest) => Response | Promise<Response>;

export const seen: SeenRequest[] = [];
let reply: Reply = () => HttpResponse.json({ code: 'SUCCESS', data: null });

/** Answers the following requests with `next` (the default answer is an empty success). */
export function replyWith(next: Reply) {
  reply = next;
}

export function envelope(data: unknown, init?: { status?: number; code?: string; msg?: string }) {
  return HttpResponse.json(
    { code: init?.code ?? 'SUCCESS', ...(init?.msg === undefined ? {} : { msg: init.msg }), data },
    { status: init?.status ?? 200 },
  );
}

export const server = setupServer(
  http.all(`${SERVICE}/*`, async ({ request }) => {
    const url = new URL(request.url);
    const entry: SeenRequest = {
      method: request.method,
      url,
      path: url.pathname + url.search,
      headers: request.headers,
      body: await request.text(),
    };
    seen.push(entry);
    return reply(entry);
  }),
);

/** Starts the stand-in for the calling test file. */
export function withFakeService() {
  beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
  afterEach(() => {
    seen.length = 0;
    reply = () => HttpResponse.json({ code: 'SUCCESS', data: null });
  });
  afterAll(() => server.close());
}
