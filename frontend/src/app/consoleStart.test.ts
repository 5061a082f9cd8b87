import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { HttpResponse } from 'msw';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TOKEN_KEY, USER_KEY } from '../lib/credentials';
import { finishBeforeSignOut } from '../lib/signOutWork';
import { envelope, replyWith, seen, withFakeService } from '../test/service';
import { startConsole, type ConsoleModule, type ConsoleStartOptions } from './consoleStart';

withFakeService();

// The real console chunk, with every root it mounts taken down after the test.
const mounted: Array<() => void> = [];
async function loadConsole(): Promise<ConsoleModule> {
  const { mountConsole } = await import('./consoleRoot');
  return {
    mountConsole(container, session) {
      const unmount = mountConsole(container, session);
      mounted.push(unmount);
      return unmount;
    },
  };
}

function start(options: ConsoleStartOptions = {}) {
  const root = document.body.appendChild(document.createElement('div'));
  startConsole(root, { loadConsole, ...options });
  return root;
}

afterEach(() => {
  mounted.splice(0).forEach((unmount) => unmount());
  document.body.replaceChildren();
});

const user = { id: 3, nickname: '小林', phone: '13900000000', role: 'host' };
const roomsPage = envelope({ items: [], page: 1, total: 0 });

function answerByPath(answers: Record<string, () => Response | Promise<Response>>) {
  replyWith((request) => (answers[request.url.pathname] ?? (() => roomsPage))());
}

describe('console start', () => {
  it('shows the login screen at once without a stored token', () => {
    start();
    expect(screen.getByRole('heading', { name: 'Lumaro AI 主持端' })).toBeInTheDocument();
    expect(screen.queryByText('正在校验登录状态...')).toBeNull();
    expect(seen).toHaveLength(0);
  });

  it('checks a stored token and opens the console on success', async () => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    answerByPath({ '/auth/me': () => envelope(user) });
    start();
    expect(screen.getByText('正在校验登录状态...')).toBeInTheDocument();
    // The routed console is a chunk of its own; its first import here also compiles it.
    expect(await screen.findByText('13900000000', {}, { timeout: 10_000 })).toBeInTheDocument();
    expect(screen.getByText('小林')).toBeInTheDocument();
    expect(seen[0].headers.get('authorization')).toBe('Bearer tok');
  });

  it.each([
    ['a refused token', () => envelope(null, { status: 401, code: 'UNAUTHORIZED', msg: '登录已过期' })],
    ['an unreachable service', () => HttpResponse.error()],
    ['an unreadable answer', () => new HttpResponse('<html>', { status: 502 })],
  ])('falls back to the login screen without a message after %s and removes both keys', async (_, answer) => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    localStorage.setItem(USER_KEY, '{}');
    answerByPath({ '/auth/me': answer });
    start();
    expect(await screen.findByRole('heading', { name: 'Lumaro AI 主持端' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect([localStorage.getItem(TOKEN_KEY), localStorage.getItem(USER_KEY)]).toEqual([null, null]);
  });
});

describe('console sign-in', () => {
  async function submit(phone: string, password: string) {
    const person = userEvent.setup();
    if (phone) await person.type(screen.getByPlaceholderText('默认管理员手机号'), phone);
    if (password) await person.type(screen.getByPlaceholderText('默认管理员密码'), password);
    await person.click(screen.getByRole('button', { name: '登录' }));
  }

  it.each([
    ['', 'pw'],
    ['   ', 'pw'],
    ['13800000000', ''],
  ])('refuses phone %j with password %j without a request', async (phone, password) => {
    start();
    await submit(phone, password);
    expect(screen.getByRole('alert')).toHaveTextContent('请输入手机号和密码');
    expect(seen).toHaveLength(0);
  });

  it.each([
    ['the service message', () => envelope(null, { code: 'BAD_LOGIN', msg: '手机号或密码错误' }), '手机号或密码错误'],
    ['the fallback of a refusal without message', () => envelope(null, { status: 401, code: 'X' }), '请求失败'],
    ['a Chinese text for an unreachable service', () => HttpResponse.error(), '无法连接服务，请检查网络后重试'],
  ])('shows %s and keeps the fields', async (_, answer, message) => {
    answerByPath({ '/auth/login': answer });
    start();
    await submit('13800000000', 'bad');
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByPlaceholderText('默认管理员手机号')).toHaveValue('13800000000');
    expect(screen.getByPlaceholderText('默认管理员密码')).toHaveValue('bad');
    expect(screen.getByRole('button', { name: '登录' })).toBeEnabled();
  });

  it('sends the trimmed phone and the password as typed, then stores the session', async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    answerByPath({
      '/auth/login': async () => {
        await held;
        return envelope({ token: 'new-token', user });
      },
    });
    start();
    await submit('  13900000000 ', ' pw ');
    const button = await screen.findByRole('button', { name: '登录中...' });
    expect(button).toBeDisabled();
    release();
    expect(await screen.findByText('13900000000')).toBeInTheDocument();
    expect(JSON.parse(seen[0].body)).toEqual({ phone: '13900000000', password: ' pw ' });
    expect(localStorage.getItem(TOKEN_KEY)).toBe('new-token');
    expect(JSON.parse(localStorage.getItem(USER_KEY) ?? '')).toEqual(user);

    await userEvent.setup().click(screen.getByRole('button', { name: '退出登录' }));
    expect(await screen.findByRole('heading', { name: 'Lumaro AI 主持端' })).toBeInTheDocument();
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    await waitFor(() => expect(seen.filter((r) => r.path.startsWith('/auth'))).toHaveLength(1));
  });

  it('shows the user of the latest sign-in after signing out and in as someone else', async () => {
    const other = { id: 4, nickname: '阿青', phone: '13700000000', role: 'host' };
    let next = user;
    answerByPath({ '/auth/login': () => envelope({ token: `t-${next.id}`, user: next }) });
    start();
    await submit('13900000000', 'pw');
    expect(await screen.findByText('小林')).toBeInTheDocument();
    await userEvent.setup().click(screen.getByRole('button', { name: '退出登录' }));
    next = other;
    await submit('13700000000', 'pw');
    expect(await screen.findByText('13700000000')).toBeInTheDocument();
    expect(screen.getByText('阿青')).toBeInTheDocument();
    expect(screen.queryByText('小林')).toBeNull();
  });
});

describe('console sign-out', () => {
  it('keeps the sign-in stored until the clean-ups of the pages taken down have settled', async () => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    answerByPath({ '/auth/me': () => envelope(user) });
    start();
    expect(await screen.findByText('小林', {}, { timeout: 10_000 })).toBeInTheDocument();
    let refuse: (error: Error) => void = () => {};
    finishBeforeSignOut(new Promise((_, reject) => (refuse = reject)));
    await userEvent.setup().click(screen.getByRole('button', { name: '退出登录' }));
    expect(screen.getByText('正在退出登录...')).toBeInTheDocument();
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok');
    refuse(new Error('offline'));
    expect(await screen.findByRole('heading', { name: 'Lumaro AI 主持端' })).toBeInTheDocument();
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });
});

describe('console chunk', () => {
  it('starts loading once the form has been drawn without a token, and at once with one', async () => {
    let drawn: () => void = () => {};
    const load = vi.fn(loadConsole);
    start({ loadConsole: load, afterFirstFrame: (work) => (drawn = work) });
    expect(screen.getByPlaceholderText('默认管理员手机号')).toBeInTheDocument();
    expect(load).not.toHaveBeenCalled();
    drawn();
    expect(load).toHaveBeenCalledTimes(1);

    document.body.replaceChildren();
    localStorage.setItem(TOKEN_KEY, 'tok');
    answerByPath({ '/auth/me': () => envelope(user) });
    const early = vi.fn(loadConsole);
    start({ loadConsole: early, afterFirstFrame: () => {} });
    expect(early).toHaveBeenCalledTimes(1);
    expect(await screen.findByText('小林', {}, { timeout: 10_000 })).toBeInTheDocument();
    expect(early).toHaveBeenCalledTimes(1);
  });

  it('shows a failed load on the form and loads again on the next attempt', async () => {
    answerByPath({ '/auth/login': () => envelope({ token: 'tok', user }) });
    const load = vi
      .fn<() => Promise<ConsoleModule>>()
      .mockRejectedValueOnce(new TypeError('Failed to fetch dynamically imported module'))
      .mockImplementation(loadConsole);
    start({ loadConsole: load, afterFirstFrame: () => {} });
    const person = userEvent.setup();
    await person.type(screen.getByPlaceholderText('默认管理员手机号'), '13900000000');
    await person.type(screen.getByPlaceholderText('默认管理员密码'), 'pw');
    await person.click(screen.getByRole('button', { name: '登录' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to fetch dynamically imported module');
    expect(screen.getByRole('button', { name: '登录' })).toBeEnabled();
    await person.click(screen.getByRole('button', { name: '登录' }));
    expect(await screen.findByText('小林', {}, { timeout: 10_000 })).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('never lets the browser submit the form itself', async () => {
    start({ afterFirstFrame: () => {} });
    const form = screen.getByRole('button', { name: '登录' }).closest('form')!;
    const submits: boolean[] = [];
    form.addEventListener('submit', (event) => submits.push(event.defaultPrevented));
    const person = userEvent.setup();
    await person.type(screen.getByPlaceholderText('默认管理员密码'), 'secret{Enter}');
    await person.click(screen.getByRole('button', { name: '登录' }));
    expect(submits).toEqual([true, true]);
    expect(form.getAttribute('action')).toBeNull();
    expect(window.location.href).not.toContain('secret');
  });
});
