// Start-up and bridge figures of the real program. Run through scripts/bench.sh, which provides
// the headless session. Prints figures; asserts nothing.
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

import { BINARY, launch, mainShown, requireBinary } from '../tests/e2e/lib/vostral.mjs';

const RUNS = Number(process.env.VOSTRAL_BENCH_RUNS ?? 5);
const CALLS = Number(process.env.VOSTRAL_BENCH_CALLS ?? 2000);

function percentile(sorted, fraction) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: percentile(sorted, 0.5), p99: percentile(sorted, 0.99), min: sorted[0], max: sorted.at(-1) };
}

async function startupOnce() {
  const startedUs = Math.round((performance.timeOrigin + performance.now()) * 1000);
  const child = spawn(BINARY, [], { env: { ...process.env, VOSTRAL_TRACE_STARTUP: '1' }, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    log += chunk;
  });
  const marks = {};
  for (let waited = 0; waited < 20_000 && !marks['main-shown']; waited += 20) {
    for (const match of log.matchAll(/^vostral-trace (\S+) (\d+)$/gm)) marks[match[1]] ??= (Number(match[2]) - startedUs) / 1000;
    await sleep(20);
  }
  child.kill('SIGTERM');
  await new Promise((done) => child.once('exit', done));
  return marks;
}

async function startup() {
  const splash = [];
  const main = [];
  for (let run = 0; run < RUNS; run += 1) {
    const marks = await startupOnce();
    if (marks['splash-painted'] !== undefined) splash.push(marks['splash-painted']);
    if (marks['main-shown'] !== undefined) main.push(marks['main-shown']);
  }
  const fmt = (s) => `median ${s.median.toFixed(1)} ms, min ${s.min.toFixed(1)} ms, max ${s.max.toFixed(1)} ms`;
  console.log(`start to splash painted (${splash.length} runs): ${splash.length ? fmt(summary(splash)) : 'not seen'}`);
  console.log(`start to main window shown (${main.length} runs): ${main.length ? fmt(summary(main)) : 'not seen'}`);
}

async function bridge() {
  const app = await launch();
  try {
    await mainShown(app.session);
    // Each call is timed in the page; the clock's resolution is reported with the figures.
    const result = await app.session.executeAsyncScript(
      `const [calls, done] = arguments;
       (async () => {
         const invoke = window.__VOSTRAL__.invoke;
         for (let i = 0; i < 100; i += 1) await invoke('plugin:app|version');
         const samples = [];
         const start = performance.now();
         for (let i = 0; i < calls; i += 1) {
           const t0 = performance.now();
           await invoke('plugin:app|version');
           samples.push(performance.now() - t0);
         }
         const total = performance.now() - start;
         let resolution = Infinity;
         for (let i = 0, last = performance.now(); i < 1000; i += 1) {
           const now = performance.now();
           if (now > last) { resolution = Math.min(resolution, now - last); last = now; }
         }
         return { samples, total, resolution };
       })().then(done, (e) => done({ error: String(e) }));`,
      [CALLS],
    );
    if (result.error) throw new Error(result.error);
    const us = summary(result.samples.map((ms) => ms * 1000));
    console.log(
      `bridge round trip of "plugin:app|version" (${CALLS} calls): median ${us.median.toFixed(0)} µs, ` +
        `p99 ${us.p99.toFixed(0)} µs, mean ${((result.total / CALLS) * 1000).toFixed(0)} µs ` +
        `(page clock resolution ${(result.resolution * 1000).toFixed(0)} µs)`,
    );
  } finally {
    await app.driver.stop().catch(() => {});
    await app.program.stop();
  }
}

requireBinary();
await startup();
await bridge();
