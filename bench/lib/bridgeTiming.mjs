// The bridge round trip as the page sees it: a trivial command ("plugin:app|version") called one
// after another. The page's clock is coarse (about 1 ms), so calls are timed in batches of 20 and
// each sample is the per-call mean of a batch. The bare view (bare_view.cpp) times its reply
// path with the same loop, so the two figures compare.

const BATCH = 20;

/** Times `calls` round trips after 100 to warm up: { samples (ms per call), total (ms) }. */
export async function bridgeSamples(session, calls) {
  const result = await session.executeAsyncScript(
    `const [calls, batch, done] = arguments;
     (async () => {
       const invoke = window.__VOSTRAL__.invoke;
       for (let i = 0; i < 100; i += 1) await invoke('plugin:app|version');
       const samples = [];
       const start = performance.now();
       for (let b = 0; b < calls / batch; b += 1) {
         const t0 = performance.now();
         for (let i = 0; i < batch; i += 1) await invoke('plugin:app|version');
         samples.push((performance.now() - t0) / batch);
       }
       return { samples, total: performance.now() - start };
     })().then(done, (e) => done({ error: String(e) }));`,
    [calls, BATCH],
  );
  if (result.error) throw new Error(result.error);
  return result;
}
