// The page's heap from a heap snapshot, in three parts: the page's own objects, the engine's
// compiled code, and the records that the browser's inspector keeps of every network request.
// The automation keeps the inspector's network tracking on, and it holds one record per request
// made since the page was loaded, which the console never has in production; over a long run of
// small requests they show as steady growth that is not the page's. Compiled code (the snapshot's
// `code` nodes: bytecode, optimised machine code, feedback and scope data of the page's functions)
// grows as the engine optimises more of the page's functions over the first games and drops
// again when it flushes code that went unused; it is the engine's and is reported on its own.

const INSPECTOR_NETWORK = /NetworkResourcesData/;

/** Streams a heap snapshot after forced collection and parses it. */
async function takeSnapshot(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const chunks = [];
  const onChunk = (event) => chunks.push(event.chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', onChunk);
  try {
    await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false, captureNumericValue: false });
  } finally {
    cdp.off('HeapProfiler.addHeapSnapshotChunk', onChunk);
  }
  return JSON.parse(chunks.join(''));
}

/** Calls `visit(type, name, selfSize)` for every node of a parsed snapshot. */
function eachNode(snapshot, visit) {
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[fields.indexOf('type')];
  const stride = fields.length;
  const typeAt = fields.indexOf('type');
  const nameAt = fields.indexOf('name');
  const sizeAt = fields.indexOf('self_size');
  const { nodes, strings } = snapshot;
  for (let i = 0; i < nodes.length; i += stride) {
    visit(types[nodes[i + typeAt]], strings[nodes[i + nameAt]], nodes[i + sizeAt]);
  }
}

/**
 * Forced collection, then the snapshot's total and its parts: `inspectorNetwork` (the inspector's
 * network records, `inspectorRecords` of them), `page` (the total without them), `code` (compiled
 * code) and `objects`, the page without its code: its own objects, strings, arrays, shapes and
 * the browser objects they hold.
 */
export async function heapSnapshotSizes(cdp) {
  const snapshot = await takeSnapshot(cdp);
  let total = 0;
  let code = 0;
  let inspectorNetwork = 0;
  let inspectorRecords = 0;
  eachNode(snapshot, (type, name, size) => {
    total += size;
    if (type === 'code') code += size;
    else if (INSPECTOR_NETWORK.test(name)) {
      inspectorNetwork += size;
      inspectorRecords++;
    }
  });
  const page = total - inspectorNetwork;
  return { total, inspectorNetwork, inspectorRecords, page, code, objects: page - code };
}

// Node types whose names are their contents (strings, numbers): grouped by type alone.
const CONTENT_NAMED = new Set(['string', 'concatenated string', 'sliced string', 'number', 'bigint', 'regexp']);

/**
 * Forced collection, then self size and count per node class: `type:name` (a constructor, a
 * function, a system structure), strings and numbers by type alone.
 */
export async function heapSnapshotSummary(cdp) {
  const snapshot = await takeSnapshot(cdp);
  const summary = {};
  eachNode(snapshot, (type, name, size) => {
    const key = CONTENT_NAMED.has(type) ? type : `${type}:${name.slice(0, 80)}`;
    const entry = (summary[key] ??= { size: 0, count: 0 });
    entry.size += size;
    entry.count++;
  });
  return summary;
}

/**
 * Forced collection, then for up to `limit` nodes whose name is `name`, the shortest chain of
 * strong references from the snapshot's root: `[node, edge, node, edge, …]` as text.
 */
export async function heapRetainerPaths(cdp, name, limit = 3) {
  const snapshot = await takeSnapshot(cdp);
  const meta = snapshot.snapshot.meta;
  const nf = meta.node_fields;
  const ef = meta.edge_fields;
  const nodeTypes = meta.node_types[nf.indexOf('type')];
  const edgeTypes = meta.edge_types[ef.indexOf('type')];
  const stride = nf.length;
  const estride = ef.length;
  const { nodes, edges, strings } = snapshot;
  const count = nodes.length / stride;
  const firstEdge = new Uint32Array(count + 1);
  const edgeCountAt = nf.indexOf('edge_count');
  for (let n = 0; n < count; n++) firstEdge[n + 1] = firstEdge[n] + nodes[n * stride + edgeCountAt] * estride;
  const label = (n) =>
    `${nodeTypes[nodes[n * stride + nf.indexOf('type')]]}:${strings[nodes[n * stride + nf.indexOf('name')]].slice(0, 60)}`;
  const parent = new Int32Array(count).fill(-1);
  const parentEdge = new Int32Array(count).fill(-1);
  parent[0] = 0;
  const queue = [0];
  for (let q = 0; q < queue.length; q++) {
    const n = queue[q];
    for (let e = firstEdge[n]; e < firstEdge[n + 1]; e += estride) {
      const type = edgeTypes[edges[e]];
      if (type === 'weak' || type === 'shortcut') continue;
      const to = edges[e + 2] / stride;
      if (parent[to] !== -1) continue;
      parent[to] = n;
      parentEdge[to] = e;
      queue.push(to);
    }
  }
  const edgeName = (e) => {
    const type = edgeTypes[edges[e]];
    const v = edges[e + 1];
    return type === 'element' || type === 'hidden' ? `[${v}]` : strings[v];
  };
  const paths = [];
  for (let n = 0; n < count && paths.length < limit; n++) {
    if (strings[nodes[n * stride + nf.indexOf('name')]] !== name || parent[n] === -1) continue;
    const chain = [];
    for (let m = n; m !== 0; m = parent[m]) chain.unshift(`--${edgeName(parentEdge[m])}-->`, label(m));
    paths.push(['(root)', ...chain].join(' '));
  }
  return paths;
}
