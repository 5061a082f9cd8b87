// Fixtures of the end-to-end tests: the page URL of the loopback shell, a signed-in page, and the
// stand-in service's control API, reset to its seed before each test file.
import { test as base, expect, type Page, type TestInfo } from '@playwright/test';
import { ADMIN_PASSWORD, ADMIN_PHONE, createDevApi, type DevApi } from './devApi';

export { expect };

export interface ConsoleFixtures {
  /** Origin of the loopback shell that serves the page, e.g. http://127.0.0.1:41234 */
  pageUrl: string;
  /**
   * Origin of the service as the page calls it (the one baked into the bundle); requests the page
   * makes carry it, and page.route() patterns use it.
   */
  serviceUrl: string;
  devApi: DevApi;
  /** A page signed in as the default admin, showing the rooms list. */
  consolePage: Page;
  resetSeedPerFile: void;
  /** Fails the test when the page broke its content security policy (the page must not). */
  policyViolations: void;
  /** Fails the test when the page asked in the web view's native dialog instead of its own. */
  nativeDialogs: void;
}

let lastResetFile: string | null = null;

export const test = base.extend<ConsoleFixtures>({
  // eslint-disable-next-line no-empty-pattern
  pageUrl: async ({}, use) => {
    const skip = process.env.LUMARO_E2E_SKIP;
    base.skip(Boolean(skip), skip);
    await use(process.env.LUMARO_E2E_PAGE_URL ?? '');
  },
  // eslint-disable-next-line no-empty-pattern
  serviceUrl: async ({}, use) => {
    await use(process.env.LUMARO_E2E_BUILT_SERVICE_URL ?? '');
  },
  devApi: async ({ pageUrl }, use) => {
    await use(createDevApi(process.env.LUMARO_E2E_SERVICE_URL ?? '', pageUrl));
  },
  resetSeedPerFile: [
    async ({ devApi }, use, testInfo) => {
      if (lastResetFile !== testInfo.file) {
        await devApi.reset();
        lastResetFile = testInfo.file;
      }
      await use();
    },
    { auto: true },
  ],
  policyViolations: [
    async ({ page }, use) => {
      const violations: string[] = [];
      page.on('console', (message) => {
        if (message.text().includes('Content Security Policy')) violations.push(message.text());
      });
      await use();
      expect(violations, 'content security policy violations').toEqual([]);
    },
    { auto: true },
  ],
  nativeDialogs: [
    async ({ page }, use) => {
      const asked: string[] = [];
      page.on('dialog', (dialog) => {
        if (dialog.type() === 'beforeunload') return;
        asked.push(`${dialog.type()}: ${dialog.message()}`);
        void dialog.dismiss();
      });
      await use();
      expect(asked, 'native dialogs').toEqual([]);
    },
    { auto: true },
  ],
  // Every call of the page to the origin it was built with goes to this run's service instead.
  context: async ({ context }, use) => {
    const built = process.env.LUMARO_E2E_BUILT_SERVICE_URL;
    const actual = process.env.LUMARO_E2E_SERVICE_URL;
    if (built && actual && built !== actual) {
      await context.route(`${built}/**`, async (route) => {
        const url = actual + route.request().url().slice(built.length);
        await route.continue({ url });
      });
    }
    await use(context);
  },
  consolePage: async ({ page, pageUrl }, use) => {
    await page.goto(pageUrl);
    await signIn(page);
    await use(page);
  },
});

/** Signs in through the login screen and waits for the rooms list. */
export async function signIn(page: Page, phone = ADMIN_PHONE, password = ADMIN_PASSWORD) {
  await page.getByPlaceholder('默认管理员手机号').fill(phone);
  await page.getByPlaceholder('默认管理员密码').fill(password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByRole('heading', { name: '房间管理', level: 1 })).toBeVisible();
}

/** Answers the page's own confirmation dialog asking `question` with the button `answer`. */
export async function answerConfirmation(page: Page, question: string, answer: '确定' | '取消') {
  const dialog = page.getByRole('alertdialog', { name: question });
  await expect(dialog).toBeVisible();
  await dialog.getByRole('button', { name: answer, exact: true }).click();
  await expect(dialog).toHaveCount(0);
}

/** Moves the router to a route without a navigation entry, as a person typing an address would. */
export async function openRoute(page: Page, path: string) {
  // The console keeps its history in memory, so the only way to reach a route without a link is
  // the router itself, which the page exposes on the window.
  await page.evaluate(async (target) => {
    const router = (window as unknown as { __lumaroRouter?: { navigate(o: { to: string }): Promise<void> } })
      .__lumaroRouter;
    if (!router) throw new Error('the console router is not exposed');
    await router.navigate({ to: target });
  }, path);
}

/** The admin pages as the seeded stand-in fills them: path, title, and a text that shows the page's data arrived. */
export const adminPages = [
  { path: '/rooms', title: '房间管理', ready: '共 45 间房间' },
  { path: '/scripts', title: '剧本管理', ready: '共 6 个剧本' },
  { path: '/tablets', title: '平板管理', ready: '共 209 台平板' },
  { path: '/app-releases', title: '应用更新', ready: '当前可下载版本：2' },
  { path: '/settings', title: '系统设置', ready: '业务时间' },
] as const;

export const viewports = {
  wide: { width: 1440, height: 960 },
  narrow: { width: 800, height: 900 },
} as const;

/** Saves screenshots of the current page at both review sizes under the test output. */
export async function saveScreenshots(page: Page, testInfo: TestInfo, name: string) {
  const original = page.viewportSize();
  for (const [label, size] of Object.entries(viewports)) {
    await page.setViewportSize(size);
    await page.waitForTimeout(350); // the sidebar's width transition
    await page.screenshot({ path: testInfo.outputPath(`${name}-${label}-${size.width}x${size.height}.png`) });
  }
  if (original) await page.setViewportSize(original);
}
