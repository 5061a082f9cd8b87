// Where the page's main thread spends a series of snapshot updates, from a browser trace: each
// microsecond of the main thread's tasks goes to the innermost traced event that covers it, and
// that event's name puts it in one part (scripting, garbage collection, message passing from the
// feeds' worker, style, layout, paint), or else the part of the event it runs in; what is left
// (task dispatch, the browser's messages, the benchmark's own calls) is "other".

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame',
  'v8',
  'disabled-by-default-v8.gc',
  'toplevel',
  'blink',
];

// Checked in order; the first part whose pattern matches an event's name takes its time.
export const PARTS = [
  ['garbage collection', /GC|Scavenge|Sweep|Marking|CppGC|Oilpan/],
  ['message passing from the worker', /^HandlePostMessage$|^SerializedScriptValueFactory::deserialize$/],
  ['style', /recalcStyle|updateStyle|UpdateLayoutTree|RecalculateStyles|StyleSheet|StyleEngine/i],
  ['layout', /Layout|Shape|InlineNode|LayoutShift/],
  ['paint', /Paint|Layerize|Composit|Commit|CullRect|ScrollLayer|Raster|UpdateLayer/],
  [
    'scripting',
    /FunctionCall|EvaluateScript|^v8\.|^V8\.|Microtask|TimerFire|EventDispatch|FireAnimationFrame|AsyncTask|compile/i,
  ],
];
const TOP_LEVEL = new Set(['ThreadControllerImpl::RunTask', 'RunTask']);

/** The thread that recorded the time stamp `mark`: the main thread of the measured page. */
function threadOfMark(events, mark) {
  const found = events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === mark);
  if (!found) throw new Error(`the trace holds no mark ${mark}`);
  return { pid: found.pid, tid: found.tid };
}

/** The part of an event's name; an event that no pattern names is part of what it runs in. */
function partOf(name, outer) {
  for (const [part, pattern] of PARTS) if (pattern.test(name)) return part;
  return outer;
}

/** Milliseconds of each part over the main thread's top-level tasks. */
export function mainThreadParts(events, mark) {
  const { pid, tid } = threadOfMark(events, mark);
  const spans = events
    .filter((e) => e.ph === 'X' && e.pid === pid && e.tid === tid && e.dur > 0)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const parts = new Map([...PARTS.map(([part]) => [part, 0]), ['other', 0]]);
  const stack = [];
  let whole = 0;
  const close = (span) => parts.set(span.part, parts.get(span.part) + (span.dur - span.children) / 1000);
  for (const e of spans) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) close(stack.pop());
    // Only the time inside a top-level task counts, as in the task duration figure.
    if (stack.length === 0 && !TOP_LEVEL.has(e.name)) continue;
    if (stack.length === 0) whole += e.dur / 1000;
    else stack.at(-1).children += e.dur;
    stack.push({ ts: e.ts, dur: e.dur, children: 0, part: stack.length === 0 ? 'other' : partOf(e.name, stack.at(-1).part) });
  }
  while (stack.length) close(stack.pop());
  return { whole, parts };
}

/** Runs `work` under a browser trace and answers the parts of `page`'s main thread. */
export async function traceParts(browser, page, work) {
  const mark = `bench-main-thread-${process.pid}-${Date.now()}`;
  await browser.startTracing(page, { categories: CATEGORIES });
  let buffer;
  try {
    await page.evaluate((name) => console.timeStamp(name), mark);
    await work();
  } finally {
    buffer = await browser.stopTracing();
  }
  const trace = JSON.parse(buffer.toString('utf8'));
  return mainThreadParts(trace.traceEvents ?? trace, mark);
}
