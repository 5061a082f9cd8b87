import { expect, signIn, test } from './support/fixtures';
import { ADMIN_PASSWORD, ADMIN_PHONE } from './support/devApi';

const TOKEN_KEY = 'lumaro_console_token';
const USER_KEY = 'lumaro_console_user';

const storedKeys = (page: import('@playwright/test').Page) =>
  page.evaluate(
    ([tokenKey, userKey]) => [localStorage.getItem(tokenKey), localStorage.getItem(userKey)],
    [TOKEN_KEY, USER_KEY],
  );

test.describe('sign-in', () => {
  test('refuses empty fields without asking the service', async ({ page, pageUrl, serviceUrl }) => {
    const loginCalls: string[] = [];
    page.on('request', (request) => {
      if (request.url().startsWith(`${serviceUrl}/auth/login`)) loginCalls.push(request.method());
    });
    await page.goto(pageUrl);
    await expect(page.getByRole('heading', { name: 'Lumaro AI 主持端' })).toBeVisible();
    await expect(page.getByText('正在校验登录状态...')).toHaveCount(0);
    // A build for the stand-in on this machine tells how to sign in.
    await expect(page.getByText(`本机测试服务账号：手机号 ${ADMIN_PHONE}，密码 ${ADMIN_PASSWORD}`)).toBeVisible();

    await page.getByRole('button', { name: '登录', exact: true }).click();
    await expect(page.getByText('请输入手机号和密码')).toBeVisible();
    await page.getByPlaceholder('默认管理员手机号').fill('   ');
    await page.getByPlaceholder('默认管理员密码').fill('secret');
    await page.getByPlaceholder('默认管理员密码').press('Enter');
    await expect(page.getByText('请输入手机号和密码')).toBeVisible();
    expect(loginCalls.filter((method) => method === 'POST')).toEqual([]);
  });

  test("shows the service's message for a refused login and keeps the fields", async ({ page, pageUrl }) => {
    await page.goto(pageUrl);
    await page.getByPlaceholder('默认管理员手机号').fill(ADMIN_PHONE);
    await page.getByPlaceholder('默认管理员密码').fill('wrong-password');
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await expect(page.getByRole('alert')).toHaveText('手机号或密码错误');
    await expect(page.getByPlaceholder('默认管理员手机号')).toHaveValue(ADMIN_PHONE);
    await expect(page.getByPlaceholder('默认管理员密码')).toHaveValue('wrong-password');
    expect(await storedKeys(page)).toEqual([null, null]);
  });

  test('signs in with a trimmed phone, stores both keys and opens the rooms', async ({ page, pageUrl }) => {
    await page.goto(pageUrl);
    await signIn(page, `  ${ADMIN_PHONE}  `, ADMIN_PASSWORD);
    await expect(page.getByRole('link', { name: '房间管理' })).toHaveAttribute('aria-current', 'page');
    const [token, user] = await storedKeys(page);
    expect(token).toBeTruthy();
    expect(JSON.parse(user ?? 'null')).toMatchObject({ phone: ADMIN_PHONE });
    await expect(page.getByText(ADMIN_PHONE)).toBeVisible();
  });

  test('checks a stored token on reload and skips the login screen', async ({ page, pageUrl, serviceUrl }) => {
    await page.goto(pageUrl);
    await signIn(page);
    let releaseCheck: () => void = () => {};
    const checkHeld = new Promise<void>((resolve) => (releaseCheck = resolve));
    await page.route(`${serviceUrl}/auth/me`, async (route) => {
      await checkHeld;
      await route.fallback();
    });
    await page.reload();
    await expect(page.getByText('正在校验登录状态...')).toBeVisible();
    await expect(page.getByPlaceholder('默认管理员手机号')).toHaveCount(0);
    releaseCheck();
    await expect(page.getByRole('heading', { name: '房间管理' })).toBeVisible();
    await expect(page.getByPlaceholder('默认管理员手机号')).toHaveCount(0);
  });

  test('falls back to the login screen and removes both keys when the service is down at start', async ({
    page,
    pageUrl,
    serviceUrl,
  }) => {
    await page.goto(pageUrl);
    await signIn(page);
    await page.route(`${serviceUrl}/**`, (route) => route.abort('connectionrefused'));
    await page.reload();
    await expect(page.getByRole('heading', { name: 'Lumaro AI 主持端' })).toBeVisible();
    await expect(page.getByRole('alert')).toHaveCount(0);
    expect(await storedKeys(page)).toEqual([null, null]);
  });

  test('signs out without asking the service and returns to the same page after signing in again', async ({
    consolePage: page,
    serviceUrl,
  }) => {
    await page.getByRole('link', { name: '系统设置' }).click();
    await expect(page.getByRole('heading', { name: '系统设置' })).toBeVisible();
    const serviceCalls: string[] = [];
    page.on('request', (request) => {
      if (request.url().startsWith(serviceUrl)) serviceCalls.push(request.url());
    });
    await page.getByRole('button', { name: '退出登录' }).click();
    await expect(page.getByRole('heading', { name: 'Lumaro AI 主持端' })).toBeVisible();
    await expect(page.getByPlaceholder('默认管理员手机号')).toHaveValue('');
    expect(await storedKeys(page)).toEqual([null, null]);
    expect(serviceCalls).toEqual([]);

    await page.getByPlaceholder('默认管理员手机号').fill(ADMIN_PHONE);
    await page.getByPlaceholder('默认管理员密码').fill(ADMIN_PASSWORD);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await expect(page.getByRole('heading', { name: '系统设置' })).toBeVisible();
    await expect(page.getByRole('link', { name: '系统设置' })).toHaveAttribute('aria-current', 'page');
  });
});
