// Time from navigation to an interactive login form, in fresh browser contexts (empty cache, no
// stored token), against a reference: a static page holding the same form, served from loopback
// by a minimal Node server, measured the same way.
import { createServer } from 'node:http';

// Runs in the page before its own scripts: stamps the first animation frame in which the phone
// and password fields and the login button exist and accept input, in ms since navigation start.
const PROBE = `(() => {
  const ready = () => {
    const phone = document.querySelector('input[placeholder="默认管理员手机号"]');
    const password = document.querySelector('input[placeholder="默认管理员密码"]');
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '登录');
    return phone && password && button && !phone.disabled && !password.disabled && !button.disabled;
  };
  const frame = () => {
    if (ready()) window.__loginFormReadyAt = performance.now();
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
})();`;

const REFERENCE_PAGE = `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>登录</title></head>
<body><form><input placeholder="默认管理员手机号"><input type="password" placeholder="默认管理员密码">
<button type="submit">登录</button></form></body></html>`;

/** A loopback server answering every request with the reference page. */
export function startReferenceServer() {
  const server = createServer((_req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(REFERENCE_PAGE);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, stop: () => new Promise((d) => server.close(d)) }),
    ),
  );
}

/** One cold load: a new context, navigation, then the stamp and the navigation timings. */
async function loadOnce(browser, url) {
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1440, height: 960 } });
  try {
    await context.addInitScript(PROBE);
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__loginFormReadyAt !== undefined, null, { timeout: 30_000 });
    return await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      return { ready: window.__loginFormReadyAt, domContentLoaded: nav.domContentLoadedEventEnd };
    });
  } finally {
    await context.close();
  }
}

/** Alternates page and reference loads so that drift hits both alike. */
export async function measureLogin(browser, pageUrl, referenceUrl, loads) {
  await loadOnce(browser, pageUrl);
  await loadOnce(browser, referenceUrl);
  const page = [];
  const reference = [];
  for (let i = 0; i < loads; i++) {
    page.push(await loadOnce(browser, `${pageUrl}/`));
    reference.push(await loadOnce(browser, referenceUrl));
  }
  return { page, reference };
}
