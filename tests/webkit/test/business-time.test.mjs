// Business-time formatting in the desktop program's own web view: the page's formatting module
// and its table of cases (frontend/src/shared/businessTime*.ts, the unit tests' table) run in
// the view's script engine, whose own date parsing reads other texts than Node's does.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pageTitle, repoRoot, startLumaroSession } from '../lib/session.mjs';

const frontend = path.join(repoRoot, 'frontend');
const ts = createRequire(path.join(frontend, 'package.json'))('typescript');

/** A plain module of the page as the body of a function that returns its exports. */
function moduleScript(relativePath) {
  const source = readFileSync(path.join(frontend, relativePath), 'utf8');
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2020 },
  });
  if (/\brequire\(/.test(outputText)) throw new Error(`${relativePath} imports other modules`);
  return `(function () { const exports = {}; ${outputText}\n; return exports; })()`;
}

let session;

before(async () => {
  session = await startLumaroSession();
  await session.driver.get(session.url('/'));
  await session.driver.wait(async () => (await session.driver.getTitle()) === pageTitle, 20000);
});

after(async () => {
  await session?.stop();
});

test('formats every case of the table as the unit tests expect', async () => {
  const ran = await session.driver.executeScript(`
    const time = ${moduleScript('src/shared/businessTime.ts')};
    const cases = ${moduleScript('src/shared/businessTimeCases.ts')};
    const run = (table) =>
      table.map(([value]) => [value, time.formatBusinessDateTime(value), time.formatBusinessTime(value)]);
    const local = new Date(2026, 2, 5, 10, 30, 0).getTime();
    return {
      readable: run(cases.readableTimes),
      unreadable: run(cases.unreadableTimes),
      expected: { readable: cases.readableTimes, unreadable: cases.unreadableTimes },
      engineReadsLoosely: !Number.isNaN(Date.parse('12')) || !Number.isNaN(Date.parse('March 5, 2026')),
      localTime: ['2026-03-05T10:30:00', '2026-03-05 10:30:00', '2026-03-05T10:30'].map(
        (text) => time.formatBusinessDateTime(text) === time.formatBusinessDateTime(local),
      ),
    };
  `);
  // WebDriver hands NaN and undefined back as null; compare the formatted texts case by case.
  for (const kind of ['readable', 'unreadable']) {
    assert.ok(ran[kind].length > 10);
    ran[kind].forEach(([value, dateTime, time], index) => {
      const [, expectedDateTime, expectedTime] = ran.expected[kind][index];
      assert.deepEqual([dateTime, time], [expectedDateTime, expectedTime], `${kind} case ${JSON.stringify(value)}`);
    });
  }
  assert.deepEqual(ran.localTime, [true, true, true]);
  // The engine itself reads such texts as dates, which is what the page's own parsing avoids.
  assert.equal(ran.engineReadsLoosely, true);
});
