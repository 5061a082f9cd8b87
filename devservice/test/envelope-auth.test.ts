import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { adminPassword, adminPhone, startService, type TestService } from './helpers.js';

describe('envelope and sign-in', () => {
  let service: TestService;
  before(async () => {
    service = await startService();
  });
  after(() => service.close());

  it('logs in with the configured account and answers the user from /auth/me', async () => {
    const login = await service.call('POST', '/auth/login', {
      phone: ` ${adminPhone} `,
      password: adminPassword,
    });
    assert.equal(login.statusCode, 200);
    const { code, data } = login.json();
    assert.equal(code, 'SUCCESS');
    assert.match(data.token, /^[A-Za-z0-9_-]{40,}$/);
    assert.deepEqual(Object.keys(data.user).sort(), ['id', 'nickname', 'phone']);
    assert.equal(data.user.phone, adminPhone);
    const me = await service.call('GET', '/auth/me', undefined, {
      authorization: `Bearer ${data.token}`,
    });
    assert.deepEqual(me.json().data, data.user);
    assert.notEqual(data.token, service.token, 'every login gets a fresh random token');
  });

  it('refuses a bad login with a Chinese message and a non-success code', async () => {
    const cases: Array<[unknown, number]> = [
      [{ phone: adminPhone, password: 'wrong' }, 401],
      [{ phone: '13000000000', password: adminPassword }, 401],
      [{ phone: adminPhone, password: ` ${adminPassword}` }, 401],
      [{ phone: '', password: adminPassword }, 400],
      [{ phone: adminPhone }, 400],
    ];
    for (const [body, status] of cases) {
      const res = await service.call('POST', '/auth/login', body);
      assert.equal(res.statusCode, status, JSON.stringify(body));
      const envelope = res.json();
      assert.notEqual(envelope.code, 'SUCCESS');
      assert.match(envelope.msg, /[\u4e00-\u9fff]/);
      assert.equal(envelope.data, null);
    }
  });

  it('answers 401 with an envelope on every /admin/ path without a valid token', async () => {
    const paths: Array<[string, string]> = [
      ['GET', '/admin/rooms'],
      ['POST', '/admin/rooms'],
      ['GET', '/admin/rooms/1'],
      ['PUT', '/admin/rooms/1'],
      ['DELETE', '/admin/rooms/1'],
      ['POST', '/admin/rooms/1/game-sessions/prepare'],
      ['GET', '/admin/rooms/1/game-sessions/latest'],
      ['GET', '/admin/scripts'],
      ['POST', '/admin/scripts'],
      ['PUT', '/admin/scripts/1'],
      ['DELETE', '/admin/scripts/1'],
      ['GET', '/admin/scripts/1/package-versions'],
      ['GET', '/admin/tablets'],
      ['POST', '/admin/tablets'],
      ['PUT', '/admin/tablets/1'],
      ['DELETE', '/admin/tablets/1'],
      ['GET', '/admin/app-releases'],
      ['DELETE', '/admin/app-releases/1'],
      ['POST', '/admin/app-releases/1/download-url'],
      ['GET', '/admin/game-sessions/1001/runtime'],
      ['GET', '/admin/game-sessions/1001/decisions'],
      ['POST', '/admin/game-sessions/1001/control'],
      ['GET', '/admin/game-sessions/1001/documents/d/media/a'],
      ['POST', '/admin/game-sessions/1001/voice/microphone'],
      ['POST', '/admin/game-sessions/1001/voice/playback'],
      ['GET', '/admin/game-sessions/1001/voice/queue'],
      ['POST', '/admin/game-sessions/1001/voice/audio'],
      ['POST', '/admin/game-sessions/1001/voice/transcribe'],
      ['POST', '/admin/game-sessions/1001/voice/input'],
      ['GET', '/admin/no-such-endpoint'],
    ];
    for (const auth of [undefined, 'Bearer not-a-token', service.token, `Token ${service.token}`]) {
      for (const [method, path] of paths) {
        const res = await service.call(
          method,
          path,
          undefined,
          auth ? { authorization: auth } : {},
        );
        assert.equal(res.statusCode, 401, `${method} ${path} with ${auth}`);
        assert.deepEqual(res.json(), {
          code: 'UNAUTHORIZED',
          msg: '未登录或登录已失效',
          data: null,
        });
      }
    }
  });

  it('wraps framework failures in the envelope too', async () => {
    const newRoom = (contentType: string, payload: string) =>
      service.app.inject({
        method: 'POST',
        url: '/admin/rooms',
        headers: { authorization: `Bearer ${service.token}`, 'content-type': contentType },
        payload,
      });
    const badJson = await newRoom('application/json', '{"name":');
    assert.equal(badJson.statusCode, 400);
    assert.equal(badJson.json().msg, '请求体不是有效的 JSON');
    const unknownType = await newRoom('application/xml', '<room/>');
    assert.equal(unknownType.statusCode, 415);
    assert.notEqual(unknownType.json().code, 'SUCCESS');
    const missing = await service.call('GET', '/nowhere');
    assert.equal(missing.statusCode, 404);
    assert.equal(missing.json().msg, '接口不存在');
  });

  it("accepts the console's JSON content type on bodiless POST and DELETE", async () => {
    const created = await service.api('POST', '/admin/tablets', { remark: '临时' });
    const deleted = await service.api('DELETE', `/admin/tablets/${created.data.id}`);
    assert.deepEqual([deleted.status, deleted.code, deleted.data], [200, 'SUCCESS', null]);
    const url = await service.api('POST', '/admin/app-releases/1/download-url');
    assert.equal(url.status, 200);
  });
});
