import { HttpResponse } from 'msw';
import { describe, expect, it, vi } from 'vitest';
import { envelope, replyWith, seen, SERVICE, withFakeService } from '../test/service';
import { ApiError, apiRequest, authorizedRequest, fillPathTemplate, withQuery } from './apiClient';
import { configErrorOf } from './config';
import { TOKEN_KEY } from './credentials';

withFakeService();

describe('path templating', () => {
  it.each([
    ['/admin/rooms/{id}', { id: 7 }, '/admin/rooms/7'],
    ['/admin/rooms/{id}', { id: 'a/b' }, '/admin/rooms/a%2Fb'],
    ['/admin/scripts/{scriptId}', { scriptId: '剧 本?#' }, '/admin/scripts/%E5%89%A7%20%E6%9C%AC%3F%23'],
    ['/x/{id}/y/{id}', { id: "(it's)*" }, "/x/(it's)*/y/(it's)*"],
    ['/plain', {}, '/plain'],
  ])('%s with %o gives %s', (template, params, expected) => {
    expect(fillPathTemplate(template, params)).toBe(expected);
  });

  it('fails with the missing name before anything is sent', async () => {
    expect(() => fillPathTemplate('/admin/rooms/{id}/x/{other}', { id: 1 })).toThrow('缺少路径参数：other');
    const { getRoom } = await import('../api');
    await expect(getRoom(undefined as unknown as number)).rejects.toThrow('缺少路径参数：id');
    expect(seen).toHaveLength(0);
  });
});

describe('query building', () => {
  it.each([
    [{ page: 1, pageSize: 20 }, '/admin/rooms?page=1&pageSize=20'],
    [{}, '/admin/rooms'],
    [undefined, '/admin/rooms'],
    [{ keyword: '', page: 1, pageSize: 20 }, '/admin/rooms?keyword=&page=1&pageSize=20'],
    [{ page: Number.NaN, pageSize: 20 }, '/admin/rooms?pageSize=20'],
    [{ a: Infinity, b: null, c: undefined }, '/admin/rooms'],
    [{ keyword: 'a b+c&d' }, '/admin/rooms?keyword=a+b%2Bc%26d'],
    [{ keyword: '房间*-._~' }, '/admin/rooms?keyword=%E6%88%BF%E9%97%B4*-._%7E'],
    [{ on: true, off: false, n: 0.5 }, '/admin/rooms?on=true&off=false&n=0.5'],
    [{ pageSize: 20, page: 2 }, '/admin/rooms?pageSize=20&page=2'],
  ])('%o gives %s', (params, expected) => {
    expect(withQuery('/admin/rooms', params)).toBe(expected);
  });
});

describe('envelope handling', () => {
  async function failureOf(promise: Promise<unknown>) {
    try {
      await promise;
    } catch (failure) {
      return failure;
    }
    throw new Error('the call succeeded');
  }

  it('returns the data of a successful envelope', async () => {
    replyWith(() => envelope({ items: [1, 2] }));
    await expect(apiRequest('/admin/rooms')).resolves.toEqual({ items: [1, 2] });
  });

  it.each([
    ['refusal with a message', 200, { code: 'NOT_FOUND', msg: '房间不存在' }, 200, 'NOT_FOUND', '房间不存在'],
    ['refusal without a message', 200, { code: 'BAD' }, 200, 'BAD', '请求失败'],
    ['refusal with an empty message', 403, { code: 'FORBIDDEN', msg: '' }, 403, 'FORBIDDEN', '请求失败'],
    ['HTTP 500 with SUCCESS', 500, { code: 'SUCCESS', data: 1 }, 500, 'SUCCESS', '请求失败'],
    ['HTTP 401 with a message', 401, { code: 'UNAUTHORIZED', msg: '登录已过期' }, 401, 'UNAUTHORIZED', '登录已过期'],
    ['a JSON value that is no envelope', 200, 42, 200, undefined, '请求失败'],
  ])('%s fails with ApiError', async (_, status, body, wantStatus, wantCode, wantMessage) => {
    replyWith(() => HttpResponse.json(body, { status }));
    const failure = await failureOf(apiRequest('/auth/me'));
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: wantStatus, code: wantCode, message: wantMessage });
    expect(String(failure)).toBe(`Error: ${wantMessage}`);
  });

  it.each([
    ['an HTML error page', '<html><body>502 Bad Gateway</body></html>', 502],
    ['an empty body', '', 200],
  ])('%s fails with the parser error, not ApiError', async (_, text, status) => {
    replyWith(() => new HttpResponse(text, { status, headers: { 'Content-Type': 'text/html' } }));
    const failure = await failureOf(apiRequest('/admin/rooms'));
    expect(failure).toBeInstanceOf(SyntaxError);
    expect(failure).not.toBeInstanceOf(ApiError);
  });

  it('passes a transport failure on unchanged', async () => {
    replyWith(() => HttpResponse.error());
    const failure = await failureOf(apiRequest('/admin/rooms'));
    expect(failure).toBeInstanceOf(TypeError);
  });
});

describe('headers and token', () => {
  it('sends the content type first and the token after it, on every method', async () => {
    localStorage.setItem(TOKEN_KEY, 'tok-1');
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    await authorizedRequest('/admin/rooms', { method: 'DELETE', headers: { 'X-Extra': '1' } });
    const init = fetchSpy.mock.calls[0][1] as RequestInit;
    expect(Object.entries(init.headers as Record<string, string>)).toEqual([
      ['Content-Type', 'application/json'],
      ['Authorization', 'Bearer tok-1'],
      ['X-Extra', '1'],
    ]);
    expect(seen[0].method).toBe('DELETE');
    expect(seen[0].headers.get('content-type')).toBe('application/json');
  });

  it('lets a caller header replace one of the same name in place', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    await apiRequest('/x', { headers: { 'content-type': 'text/plain' } });
    const init = fetchSpy.mock.calls[0][1] as RequestInit;
    expect(init.headers).toEqual({ 'Content-Type': 'text/plain' });
  });

  it.each([
    ['absent', null],
    ['empty', ''],
  ])('leaves Authorization out when the token is %s and sends the request anyway', async (_, token) => {
    if (token !== null) localStorage.setItem(TOKEN_KEY, token);
    await authorizedRequest('/admin/rooms');
    expect(seen).toHaveLength(1);
    expect(seen[0].headers.has('authorization')).toBe(false);
  });

  it('reads the token anew for every call', async () => {
    localStorage.setItem(TOKEN_KEY, 'first');
    await authorizedRequest('/a');
    localStorage.setItem(TOKEN_KEY, 'second');
    await authorizedRequest('/b');
    expect(seen.map((r) => r.headers.get('authorization'))).toEqual(['Bearer first', 'Bearer second']);
  });

  it('appends the path to the base URL', async () => {
    await apiRequest('/admin/rooms?page=1');
    expect(seen[0].url.href).toBe(`${SERVICE}/admin/rooms?page=1`);
  });
});

describe('base URL check', () => {
  it.each([
    ['http://127.0.0.1:8790', ''],
    ['https://service.example/', ''],
    ['', 'VITE_API_BASE_URL 不是有效 URL'],
    ['/api', 'VITE_API_BASE_URL 不是有效 URL'],
    ['127.0.0.1:8790x', 'VITE_API_BASE_URL 不是有效 URL'],
  ])('%j gives %j', (url, message) => {
    expect(configErrorOf(url)).toBe(message);
  });
});
