// The page's heap from a heap snapshot, with the records that the browser's inspector keeps of
// every network request set apart. The automation keeps the inspector's network tracking on, and
// it holds one record per request made since the page was loaded, which the console never has in
// production; over a long run of small requests they show as steady growth that is not the page's.

const INSPECTOR_NETWORK = /NetworkResourcesData/;

/** Streams a heap snapshot after forced collection and sums it. */
export async function heapSnapshotSizes(cdp) {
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
  const snapshot = JSON.parse(chunks.join(''));
  const fields = snapshot.snapshot.meta.node_fields;
  const stride = fields.length;
  const nameAt = fields.indexOf('name');
  const sizeAt = fields.indexOf('self_size');
  const { nodes, strings } = snapshot;
  let total = 0;
  let inspectorNetwork = 0;
  let inspectorRecords = 0;
  for (let i = 0; i < nodes.length; i += stride) {
    const size = nodes[i + sizeAt];
    total += size;
    if (INSPECTOR_NETWORK.test(strings[nodes[i + nameAt]])) {
      inspectorNetwork += size;
      inspectorRecords++;
    }
  }
  return { total, inspectorNetwork, inspectorRecords, page: total - inspectorNetwork };
}
