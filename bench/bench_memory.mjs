// Memory of the whole program: the proportional set size (PSS) of the host process and of every
// process it starts (the web processes, the network process and any other helper), summed,
// 10 s after start. Measured at the setup screen (no identity) and with an identity, one joined
// server and 1,000 cached messages in its first channel, beside a bare WebKitGTK web view (the
// distribution's MiniBrowser showing a one-line page; Debian ships it in libwebkit2gtk-4.1-0, on
// which the build's libwebkit2gtk-4.1-dev depends) measured in the same run. Run through
// scripts/bench.sh, which provides the headless session. Prints figures; asserts nothing.
//
// PSS splits each shared page among the processes that map it, so the sum over the program's
// processes is what the program costs the machine. Other programs that map the same libraries
// at the same time (another WebKit program in the session) lower the figures a little; the
// configurations are measured in turns so that they share the same conditions.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from '../tests/e2e/lib/chatServer.mjs';
import { clearCredential, freshProfile, makeKeys } from '../tests/e2e/lib/identityFixtures.mjs';
import { seedIdentity, startProgram, stopApp } from '../tests/e2e/lib/profiles.mjs';
import { BINARY, inPage, requireBinary } from '../tests/e2e/lib/vostral.mjs';
import { waitFor } from '../tests/e2e/lib/webdriver.mjs';

const RUNS = Number(process.env.VOSTRAL_BENCH_RUNS ?? 3);
const SETTLE_MS = Number(process.env.VOSTRAL_BENCH_SETTLE_MS ?? 10_000);
const CACHED = 1_000;
const MINIBROWSER = process.env.VOSTRAL_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

function children(pid) {
  const found = [];
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return found;
  }
  for (const task of tasks) {
    try {
      for (const child of readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(/\s+/).filter(Boolean)) {
        found.push(Number(child));
      }
    } catch {
      // The thread ended meanwhile.
    }
  }
  return found;
}

function descendants(pid) {
  const all = [];
  const queue = [pid];
  while (queue.length) {
    const next = queue.shift();
    all.push(next);
    queue.push(...children(next));
  }
  return all;
}

function pssKb(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

function processKind(pid, rootPid) {
  if (pid === rootPid) return 'host';
  let name = '';
  try {
    name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return 'other';
  }
  // The kernel keeps 15 characters of the name.
  if (name.startsWith('WebKitWebProces')) return 'web';
  if (name.startsWith('WebKitNetworkPr')) return 'network';
  if (name.startsWith('WebKitGPUProces')) return 'gpu';
  return 'other';
}

/** PSS in kB by kind of process, 10 s after start: { host, web, network, gpu, other, total, count }. */
async function measure(command, args, env) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
  let output = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    output += chunk;
  });
  const exited = new Promise((done) => child.once('exit', done));
  await sleep(SETTLE_MS);
  const figures = { host: 0, web: 0, network: 0, gpu: 0, other: 0, total: 0, count: 0 };
  const pids = child.exitCode === null ? descendants(child.pid) : [];
  if (child.exitCode === null) {
    for (const pid of pids) {
      const kb = pssKb(pid);
      figures[processKind(pid, child.pid)] += kb;
      figures.total += kb;
      figures.count += 1;
    }
  }
  child.kill('SIGTERM');
  await exited;
  // The helpers end when their connection to the host closes; the next measurement must not
  // share pages with them.
  for (let waited = 0; waited < 5_000 && pids.some((pid) => existsSync(`/proc/${pid}`)); waited += 50) await sleep(50);
  if (figures.count === 0) throw new Error(`${command} ended before it was measured:\n${output}`);
  return figures;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const mb = (kb) => (kb / 1024).toFixed(0);

function report(name, samples, reference) {
  const m = (key) => median(samples.map((s) => s[key]));
  const parts = [`host ${mb(m('host'))}`, `web ${mb(m('web'))}`, `network ${mb(m('network'))}`];
  for (const key of ['gpu', 'other']) if (m(key) > 0) parts.push(`${key} ${mb(m(key))}`);
  const ratio = reference ? `, ${(m('total') / reference).toFixed(2)}x the bare web view` : '';
  console.log(`[bench]   ${name}: ${mb(m('total'))} MB (${parts.join(', ')}; ${Math.max(...samples.map((s) => s.count))} processes)${ratio}`);
  return m('total');
}

requireBinary();
const pageDir = mkdtempSync(join(tmpdir(), 'vostral-bare-page-'));
const page = join(pageDir, 'page.html');
writeFileSync(page, '<!doctype html><p>One line of text.</p>\n');
const bare = () => measure(MINIBROWSER, [`file://${page}`], {});
const bareNoDmabuf = () => measure(MINIBROWSER, [`file://${page}`], { WEBKIT_DISABLE_DMABUF_RENDERER: '1' });

const server = await startChatServer({ demo: true });
try {
  // (a) the setup screen: a fresh profile and no stored identity.
  clearCredential('identity');
  const setupProfile = freshProfile();
  const atSetup = () => measure(BINARY, [], setupProfile.env);

  // (b) an identity, one joined server (active) and 1,000 cached messages in its first text
  // channel, written in a seeding run with automation; the measured runs start without it.
  const keys = makeKeys();
  await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Bench' }] });
  const chatProfile = await seedIdentity(keys, {
    username: 'Bench',
    servers: [{ id: 's0', name: 'Bench server', url: server.url }],
    activeServerUrl: server.url,
  });
  const app = await startProgram(chatProfile);
  try {
    const channelId = await waitFor(
      () =>
        app.session.executeScript(
          `const c = window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]];
           const t = c && c.channels.find((ch) => ch.type === 'text'); return t ? t.id : null;`,
          [server.url],
        ),
      { timeoutMs: 30_000, what: 'the channels' },
    );
    const [filled, error] = await inPage(
      app.session,
      `const key = T.identity().identity.publicKey;
       const base = Date.parse('2026-01-01T00:00:00.000Z');
       const batch = [];
       for (let i = 0; i < args[2]; i += 1) {
         batch.push({ id: i + 1, content: 'cached message number ' + i, roomId: args[1], senderId: key,
                      senderName: 'Bench', timestamp: new Date(base + i * 1000).toISOString() });
       }
       await T.messages.upsertCachedMessages(key, args[0], args[1], batch);
       return (await T.messages.getCachedMessages(key, args[0], args[1])).length;`,
      [server.url, channelId, CACHED],
    );
    if (filled !== 'ok') throw new Error(error);
    // Let local storage and the database settle before the program ends.
    await sleep(1000);
  } finally {
    await stopApp(app);
  }
  const withChat = () => measure(BINARY, [], chatProfile.env);

  const samples = { bare: [], bareNoDmabuf: [], setup: [], chat: [] };
  for (let run = 0; run < RUNS; run += 1) {
    // The identity stays stored for (b); the setup screen needs it gone, so (b) runs last.
    samples.bare.push(await bare());
    samples.bareNoDmabuf.push(await bareNoDmabuf());
    samples.chat.push(await withChat());
  }
  clearCredential('identity');
  for (let run = 0; run < RUNS; run += 1) samples.setup.push(await atSetup());

  console.log(`[bench] memory, PSS summed over the program's processes ${SETTLE_MS / 1000} s after start (MB, medians of ${RUNS} runs):`);
  const reference = report('bare web view (MiniBrowser, one-line page)', samples.bare);
  report('bare web view, WEBKIT_DISABLE_DMABUF_RENDERER=1', samples.bareNoDmabuf);
  report('Vostral at the setup screen', samples.setup, reference);
  report(`Vostral with an identity, one server and ${CACHED.toLocaleString('en')} cached messages`, samples.chat, reference);
} finally {
  await server.stop();
  clearCredential('identity');
  rmSync(pageDir, { recursive: true, force: true });
}
