// The large 🎮 of the preparation panel in the desktop program's real web view: drawn from a
// colour emoji font, not as a missing-glyph box. A box (or a monochrome outline) is drawn in the
// text's grey; the colour glyph has pixels of strong chroma (its coloured buttons).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { located, serviceClient, signIn, waitUntil } from '../lib/page.mjs';
import { startLumaroSession } from '../lib/session.mjs';

let session;
let work;
let keepWork = false;

before(async () => {
  session = await startLumaroSession({ service: true });
  work = mkdtempSync(path.join(tmpdir(), 'lumaro-emoji-'));
});

after(async () => {
  await session?.stop();
  if (work && !keepWork) rmSync(work, { recursive: true, force: true });
});

// Distinct colours, and pixels whose chroma (largest minus smallest of red, green and blue) is
// above 30 %, of a PNG (ImageMagick). The page's greys and its near-black blue background stay
// far below that; the missing-glyph box is grey.
function colourFacts(png, box) {
  const file = path.join(work, `glyph-${Date.now()}.png`);
  writeFileSync(file, png);
  const crop = `${Math.round(box.width)}x${Math.round(box.height)}+${Math.round(box.x)}+${Math.round(box.y)}`;
  const measure = (...args) =>
    Number(execFileSync('convert', [file, '-crop', crop, '+repage', ...args, 'info:'], { encoding: 'utf8' }));
  return {
    colours: measure('-format', '%k'),
    chromatic: measure(
      '-fx',
      'max(r,max(g,b))-min(r,min(g,b))',
      '-threshold',
      '30%',
      '-format',
      '%[fx:int(mean*w*h+0.5)]',
    ),
    file,
  };
}

const inColour = (facts) => facts.colours > 2 && facts.chromatic >= 20;

test('the preparation panel draws 🎮 in colour', async () => {
  const { driver } = session;
  // A room of its own without a session, so that the preparation panel shows.
  const service = serviceClient();
  await service.signIn();
  const room = await service('POST', '/admin/rooms', { name: `表情验证 ${Date.now()}`, scriptId: 3 });

  await signIn(driver, session.url('/'));
  await driver.executeScript(`return window.__lumaroRouter.navigate({ to: '/room-entry/${room.id}' });`);
  await located(driver, By.xpath('//h2[normalize-space(.)="准备开始游戏"]'));

  const glyph = await located(driver, By.xpath('//div[normalize-space(.)="🎮"]'));
  const box = await glyph.getRect();
  assert.ok(box.width >= 24 && box.height >= 24, `the glyph's box is ${box.width} × ${box.height}`);
  // The glyph paints once its font is loaded: take screenshots until its box shows colour. They
  // are of the X screen (the window sits in its top-left corner), cut to the box: on a machine
  // without a GPU the program's web view paints without hardware acceleration, and there
  // WebKit's own screenshots (of the element or of the view) were seen never to answer.
  let facts;
  try {
    await waitUntil(driver, 'the glyph in colour', async () => {
      facts = colourFacts(execFileSync('import', ['-window', 'root', 'png:-']), box);
      return inColour(facts);
    });
  } catch (error) {
    keepWork = true;
    throw new Error(
      `the glyph's box holds ${facts?.colours} colours and ${facts?.chromatic} pixels of strong chroma ` +
        `(${facts?.file}): a missing-glyph box or no colour emoji font\n${error.message}`,
    );
  }
});
