// Bytes of the page bundle as the loopback shell serves it: the main script, what index.html
// loads up front with it, and each page's lazily loaded chunk.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

// What index.html loads before the sign-in form, at most the size the first main chunk had alone.
export const UP_FRONT_BUDGET = 279_140;

/** Route chunks by file-name prefix, as the router plugin names them. */
const PAGE_CHUNKS = {
  routes: '/ (redirect)',
  rooms: '/rooms',
  scripts: '/scripts',
  tablets: '/tablets',
  'app-releases': '/app-releases',
  settings: '/settings',
  'room-entry._roomId': '/room-entry/$roomId',
};

async function served(pageUrl, path) {
  const response = await fetch(pageUrl + path);
  if (!response.ok) throw new Error(`GET ${path}: status ${response.status}`);
  const body = Buffer.from(await response.arrayBuffer());
  return {
    raw: body.length,
    gzip: gzipSync(body, { level: 9 }).length,
    encoding: response.headers.get('content-encoding'),
  };
}

export async function measureBundle(pageUrl, pageDist) {
  const index = await (await fetch(`${pageUrl}/`)).text();
  const mainPath = /<script[^>]+src="(\/assets\/index-[^"]+\.js)"/.exec(index)?.[1];
  if (!mainPath) throw new Error('index.html loads no main script');
  const upFront = [...index.matchAll(/(?:href|src)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  const files = readdirSync(join(pageDist, 'assets')).filter((name) => name.endsWith('.js') || name.endsWith('.css'));
  const rows = [];
  for (const name of files.sort()) {
    const path = `/assets/${name}`;
    const size = await served(pageUrl, path);
    if (size.encoding) throw new Error(`${path} is served with Content-Encoding ${size.encoding}; raw bytes expected`);
    const page = Object.keys(PAGE_CHUNKS).find((prefix) => name.startsWith(`${prefix}-`) && name.endsWith('.js'));
    const kind =
      path === mainPath
        ? 'main'
        : upFront.includes(path)
          ? 'up front'
          : page
            ? `page ${PAGE_CHUNKS[page]}`
            : 'shared, lazy';
    rows.push({ name, kind, ...size });
  }
  const main = rows.find((r) => r.kind === 'main');
  const upFrontRows = rows.filter((r) => r.kind === 'main' || r.kind === 'up front');
  const missingPages = Object.keys(PAGE_CHUNKS).filter(
    (prefix) => !rows.some((r) => r.name.startsWith(`${prefix}-`) && r.kind.startsWith('page')),
  );
  return {
    rows,
    main,
    upFrontRaw: upFrontRows.reduce((sum, r) => sum + r.raw, 0),
    upFrontGzip: upFrontRows.reduce((sum, r) => sum + r.gzip, 0),
    missingPages,
  };
}
