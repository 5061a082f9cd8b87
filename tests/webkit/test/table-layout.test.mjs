// The scripts table in the desktop program's own web view: its head sticks to the page's
// scrolling section, and the long-text columns keep within their widths, as in chromium.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { serviceClient, signIn, waitUntil } from '../lib/page.mjs';
import { startLumaroSession } from '../lib/session.mjs';

const service = serviceClient();
let session;

before(async () => {
  session = await startLumaroSession({ service: true });
  await service('POST', '/__dev/reset', {});
  await service.signIn();
  for (let i = 7; i <= 20; i++) {
    await service('POST', '/admin/scripts', {
      name: `长文剧本${i}`,
      intro: '一段很长的剧本介绍，'.repeat(30),
      remark: '内部备注，'.repeat(30),
    });
  }
  // Signed in through the login form; the driver's clicks are the page's own (see the README).
  await signIn(session.driver, session.url('/'));
});

after(async () => {
  await session?.stop();
});

test('the head sticks while the page scrolls, and the text columns keep their widths', async () => {
  const { driver } = session;
  await driver.executeScript('return window.__lumaroRouter.navigate({ to: "/scripts" });');
  // Counted in the page: element handles of rows that a render replaces between the driver's
  // find and its handles go stale.
  await waitUntil(
    driver,
    'the 20 rows of the scripts table',
    async () => (await driver.executeScript("return document.querySelectorAll('tbody tr').length;")) === 20,
  );
  const measured = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const section = document.querySelector('section:has(table)');
    const head = document.querySelector('thead');
    const widths = (column) =>
      [...document.querySelectorAll('tbody tr td:nth-child(' + column + ')')].map((cell) => cell.getBoundingClientRect().width);
    const headBefore = head.getBoundingClientRect().top - section.getBoundingClientRect().top;
    section.scrollTop = 600;
    requestAnimationFrame(() => requestAnimationFrame(() => done({
      window: innerWidth,
      scrollTop: section.scrollTop,
      headBefore,
      headAfter: head.getBoundingClientRect().top - section.getBoundingClientRect().top,
      intro: widths(3),
      remark: widths(4),
    })));
  `);
  assert.equal(measured.scrollTop, 600, JSON.stringify(measured));
  assert.ok(measured.headBefore > 100, JSON.stringify(measured));
  assert.ok(Math.abs(measured.headAfter) <= 1, `head ${measured.headAfter} px from the section's top`);
  assert.ok(Math.max(...measured.intro) <= 576.5 && Math.min(...measured.intro) >= 288, `intro ${measured.intro}`);
  assert.ok(Math.max(...measured.remark) <= 448.5 && Math.min(...measured.remark) >= 224, `remark ${measured.remark}`);
  console.log(
    `window ${measured.window} px, intro ${Math.max(...measured.intro)} px, remark ${Math.max(...measured.remark)} px`,
  );
});
