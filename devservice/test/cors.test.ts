import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService, type TestService } from './helpers.js';

describe('CORS', () => {
  let service: TestService;
  before(async () => {
    service = await startService();
  });
  after(() => service.close());

  const preflight = (
    origin: string,
    method = 'POST',
    headers = 'authorization,content-type,x-voice-owner,x-voice-token,x-capture-generation',
  ) =>
    service.app.inject({
      method: 'OPTIONS',
      url: '/admin/game-sessions/1001/voice/audio',
      headers: {
        origin,
        'access-control-request-method': method,
        'access-control-request-headers': headers,
      },
    });

  it("allows the console's own origins with the methods and headers it uses", async () => {
    for (const origin of [
      'lumaro://localhost',
      'http://127.0.0.1:5173',
      'http://localhost:8790',
      'http://127.0.0.1',
    ]) {
      const res = await preflight(origin);
      assert.ok(res.statusCode >= 200 && res.statusCode < 300, origin);
      assert.equal(res.headers['access-control-allow-origin'], origin);
      const methods = String(res.headers['access-control-allow-methods']).split(/,\s*/);
      assert.deepEqual(methods, ['GET', 'POST', 'PUT', 'DELETE']);
      const allowed = String(res.headers['access-control-allow-headers'])
        .toLowerCase()
        .split(/,\s*/);
      for (const h of [
        'authorization',
        'content-type',
        'x-voice-owner',
        'x-voice-token',
        'x-capture-generation',
      ]) {
        assert.ok(allowed.includes(h), `${origin} ${h}`);
      }
      assert.match(String(res.headers.vary), /Origin/);
    }
  });

  it('gives no permission to any other origin', async () => {
    for (const origin of [
      'https://example.com',
      'http://127.0.0.1.example.com',
      'https://127.0.0.1:5173',
      'http://192.168.1.5:5173',
      'lumaro://other',
      'null',
    ]) {
      const res = await preflight(origin);
      assert.equal(res.headers['access-control-allow-origin'], undefined, origin);
    }
  });

  it('adds the origin to actual answers, failures included', async () => {
    const res = await service.app.inject({
      method: 'GET',
      url: '/admin/rooms',
      headers: { origin: 'lumaro://localhost' },
    });
    assert.equal(res.statusCode, 401);
    assert.equal(res.headers['access-control-allow-origin'], 'lumaro://localhost');
    const refused = await service.app.inject({
      method: 'GET',
      url: '/admin/rooms',
      headers: { origin: 'https://example.com' },
    });
    assert.equal(refused.headers['access-control-allow-origin'], undefined);
  });
});
