import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../lib/apiClient';
import { getStoredToken, type AuthSession } from '../lib/credentials';
import { signIn } from './signIn';

const credentials = { phone: '13800000000', password: 'pa55-word' };
const session: AuthSession = {
  token: 'tok-0123456789abcdef',
  user: { id: 1, phone: '13800000000', nickname: '主持人' },
};

describe('signIn reports its outcome to the host log', () => {
  it.each([
    [
      'refused by the service',
      new ApiError(401, 'UNAUTHORIZED', '账号或密码错误'),
      'refused',
      'HTTP 401 UNAUTHORIZED: 账号或密码错误',
    ],
    ['refused without a code', new ApiError(502, undefined, '请求失败'), 'refused', 'HTTP 502: 请求失败'],
    ['no answer', new TypeError('Failed to fetch'), 'unreachable', 'Failed to fetch'],
    ['an answer that is not JSON', new SyntaxError('Unexpected token <'), 'invalid', 'Unexpected token <'],
  ])('%s', async (_name, failure, outcome, message) => {
    const report = vi.fn();
    const result = await signIn(credentials, async () => Promise.reject(failure), report);
    // The form shows a failure of the transport in Chinese; the host log keeps the engine's text.
    const shown = outcome === 'unreachable' ? '无法连接服务，请检查网络后重试' : (failure as Error).message;
    expect(result).toEqual({ error: shown });
    expect(report.mock.calls).toEqual([[outcome, message]]);
  });

  it('a success is reported without the token or anything typed', async () => {
    const report = vi.fn();
    const result = await signIn(credentials, async () => session, report);
    expect(result).toEqual({ user: session.user });
    expect(getStoredToken()).toBe(session.token);
    expect(report.mock.calls).toEqual([['success', '']]);
    const reported = JSON.stringify(report.mock.calls);
    for (const secret of [session.token, credentials.password]) expect(reported).not.toContain(secret);
  });
});
