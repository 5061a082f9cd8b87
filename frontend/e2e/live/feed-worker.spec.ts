// The session feeds as the host meets them, fetched by the page's worker: the live transcript
// grows with each poll; a refused poll, a cut answer and an answer that is not JSON each show
// their failure on the feed's own line, and the feeds recover by themselves on the next good poll.
import type { Request } from '@playwright/test';
import { expect, test } from '../support/fixtures';
import { enterRoom, gameStartedElsewhere } from '../room/roomSupport';

const ROOM_ID = 1;
const ROOM = 'A01 雾港厅';

test('the feeds come through the worker, show each failure and recover', async ({
  consolePage: page,
  devApi,
  serviceUrl,
}) => {
  test.setTimeout(120_000);
  const id = await gameStartedElsewhere(devApi, ROOM_ID);
  const say = (text: string) => devApi.post(`/sessions/${id}/say`, { text });
  await say('旁白第 1 句');

  const feedRequests: Request[] = [];
  page.on('request', (request) => {
    if (/\/admin\/game-sessions\/\d+\/(runtime|decisions)$/.test(new URL(request.url()).pathname)) {
      feedRequests.push(request);
    }
  });
  await enterRoom(page, ROOM);
  const transcript = page.getByRole('region', { name: '对话字幕' });
  await expect(transcript.getByText('旁白第 1 句', { exact: true })).toBeVisible();
  await say('旁白第 2 句');
  await expect(transcript.getByText('旁白第 2 句', { exact: true })).toBeVisible();
  expect(page.workers().map((worker) => worker.url())).toContainEqual(expect.stringContaining('feedWorker'));
  // The worker's requests carry the signed-in token, as the page's own do.
  const token = await page.evaluate(() => localStorage.getItem('lumaro_console_token'));
  expect(feedRequests.length).toBeGreaterThan(1);
  for (const request of feedRequests) expect(request.headers().authorization).toBe(`Bearer ${token}`);

  const alerts = page.getByRole('alert');
  // A refused runtime poll: the service's message, until the next good poll.
  await devApi.post('/faults', { route: '/admin/game-sessions/*/runtime', kind: 'status', status: 503 });
  await expect(alerts).toHaveText(['Error: 服务暂时不可用（注入的故障）']);
  await expect(alerts).toHaveCount(0);

  // A runtime answer cut short: the network failure's Chinese text, not the engine's.
  await devApi.post('/faults', { route: '/admin/game-sessions/*/runtime', kind: 'short-body' });
  await expect(alerts).toHaveText(['Error: 无法连接服务，请检查网络后重试']);
  await expect(alerts).toHaveCount(0);

  // A decisions answer that is not JSON: the parser's own text, as the page's parser gives it.
  const notJson = '<html>维护中</html>';
  const parserText = await page.evaluate(
    (body) =>
      new Response(body).json().then(
        () => '',
        (e: Error) => `${e.name}: ${e.message}`,
      ),
    notJson,
  );
  expect(parserText).toMatch(/^SyntaxError: /);
  const decisions = (url: URL) => url.href.startsWith(serviceUrl) && url.pathname.endsWith(`/${id}/decisions`);
  await page.route(decisions, (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: notJson }),
  );
  await expect(alerts).toHaveText([parserText]);
  await page.unroute(decisions);
  await expect(alerts).toHaveCount(0);

  // After the failures, the next answers still bring every new line.
  await say('旁白第 3 句');
  await expect(transcript.getByText('旁白第 3 句', { exact: true })).toBeVisible();
  await expect(transcript.getByText('旁白第 2 句', { exact: true })).toBeVisible();
});
