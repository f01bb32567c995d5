// Start-up and bridge figures of the real program. Run through scripts/bench.sh, which provides
// the headless session. Prints figures; asserts nothing.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { setTimeout as sleep } from 'node:timers/promises';

import { BINARY, launch, mainShown, requireBinary } from '../tests/e2e/lib/vostral.mjs';
import { bridgeSamples } from './lib/bridgeTiming.mjs';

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
    const result = await bridgeSamples(app.session, CALLS);
    const us = summary(result.samples.map((ms) => ms * 1000));
    console.log(
      `bridge round trip of "plugin:app|version" (${CALLS} calls in batches of 20): median ${us.median.toFixed(0)} µs, ` +
        `p99 ${us.p99.toFixed(0)} µs, mean ${((result.total / CALLS) * 1000).toFixed(0)} µs`,
    );
  } finally {
    await app.driver.stop().catch(() => {});
    await app.program.stop();
  }
}

// Identity commands through the real bridge, timed in the page.
async function identityCommands() {
  const app = await launch();
  try {
    await mainShown(app.session);
    const { generateKeyPairSync } = await import('node:crypto');
    // tweetnacl is one of the end-to-end tests' packages.
    const nacl = createRequire(new URL('../tests/package.json', import.meta.url))('tweetnacl');
    const pkcs8 = generateKeyPairSync('ed25519').privateKey.export({ type: 'pkcs8', format: 'der' }).toString('base64');
    const host = nacl.box.keyPair();
    const friend = nacl.box.keyPair();
    const b64 = (bytes) => Buffer.from(bytes).toString('base64');
    const result = await app.session.executeAsyncScript(
      `const [pkcs8, hostSecret, friendPublic, done] = arguments;
       (async () => {
         const invoke = window.__VOSTRAL__.invoke;
         const out = {};
         await invoke('load_signing_key', { pkcs8B64: pkcs8 });
         await invoke('load_encryption_key', { rawB64: hostSecret });
         let start = performance.now();
         const signs = 2000;
         for (let i = 0; i < signs; i += 1) await invoke('sign_payload', { payload: 'channel:' + i + ':hello' });
         out.signPerSecond = signs / ((performance.now() - start) / 1000);

         const text = 'x'.repeat(1024);
         const boxes = 1000;
         start = performance.now();
         for (let i = 0; i < boxes; i += 1) {
           const envelope = await invoke('encrypt_dm', { recipientPublicKeyB64: friendPublic, plaintext: text });
           await invoke('decrypt_dm', { senderPublicKeyB64: friendPublic, envelopeB64: envelope });
         }
         out.boxPairsPerSecond = boxes / ((performance.now() - start) / 1000);

         const key = 'bench-' + Date.now();
         await invoke('local_db_exec', { identityPublicKey: key, sql:
           'CREATE TABLE IF NOT EXISTS cached_messages (server_url TEXT, channel_id TEXT, id TEXT, ts INTEGER, body TEXT, PRIMARY KEY (server_url, channel_id, id))' });
         const body = 'm'.repeat(500);
         start = performance.now();
         for (let i = 0; i < 1000; i += 1) {
           await invoke('local_db_run', { identityPublicKey: key,
             sql: 'INSERT OR REPLACE INTO cached_messages VALUES (?, ?, ?, ?, ?)',
             paramsJson: JSON.stringify(['http://localhost:3001', 'general', 'm' + i, i, body]) });
         }
         out.thousandInsertsMs = performance.now() - start;
         await invoke('local_db_exec', { identityPublicKey: key, sql:
           "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) " +
           "INSERT OR REPLACE INTO cached_messages SELECT 'http://localhost:3001', 'general', 'm' || i, i, '" + body + "' FROM n" });
         start = performance.now();
         const rows = await invoke('local_db_query', { identityPublicKey: key,
           sql: 'SELECT * FROM cached_messages WHERE server_url = ? AND channel_id = ? ORDER BY ts DESC LIMIT 50',
           paramsJson: JSON.stringify(['http://localhost:3001', 'general']) });
         out.newest50Ms = performance.now() - start;
         out.rows = rows.length;
         return out;
       })().then(done, (e) => done({ error: String(e) }));`,
      [pkcs8, b64(host.secretKey), b64(friend.publicKey)],
    );
    if (result.error) throw new Error(result.error);
    console.log(`sign_payload through the bridge: ${result.signPerSecond.toFixed(0)} calls/s`);
    console.log(`encrypt_dm + decrypt_dm of 1 KiB through the bridge: ${result.boxPairsPerSecond.toFixed(0)} pairs/s`);
    console.log(`1,000 local_db_run inserts of a 500-byte row, one at a time: ${result.thousandInsertsMs.toFixed(0)} ms`);
    console.log(`local_db_query of the newest 50 of 10,000 rows: ${result.newest50Ms.toFixed(1)} ms (${result.rows} rows)`);
  } finally {
    await app.driver.stop().catch(() => {});
    await app.program.stop();
  }
}

requireBinary();
await startup();
await bridge();
await identityCommands();
