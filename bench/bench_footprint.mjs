// Memory and smoothness of the desktop program, each figure beside its reference measured in the
// same run: a bare GTK+WebKit program with one web view (bench/bare_view.cpp, built with the
// program) and Debian's MiniBrowser on a one-line page, all with the program's renderer setting
// (WEBKIT_DISABLE_DMABUF_RENDERER=1, as the program sets it on a machine without a GPU). Run it
// through scripts/bench-footprint.sh, which builds and provides the headless session. Prints
// figures and a closing table with the aims; asserts nothing.
//
//   whole-program memory (PSS of the process and every process it starts, 10 s after start):
//     the setup screen; one server with 1,000 cached messages open; 20 servers with 10,000 cached
//     messages; the bare view and MiniBrowser in the same turns
//   memory before paging back through 10,000 messages, at the beginning, and back at the newest
//   channel open from a local cache of 10,000 messages (selection to the newest row painted)
//   each older page prepended while paging back: the longest frame
//   scrolling up through the channel for 4 s: the share of frames under 16.7 ms
//   the own message painted after the send
//   start to the splash's first paint, beside the bare view's first paint
//   the bridge round trip, beside the same reply path in the bare view
//
// Frame figures are read in the page. A frame's time is the main thread's work for it: from the
// frame's start (the animation frame's time stamp) until a message posted from the frame's
// callback arrives, which is after the frame's style, layout and paint and after any work queued
// before it (the list's own rendering, scheduled by its scroll handler). The longest frame of a
// prepend is the longest gap between two frames, which also counts work done between frames.
// The machine's load average is printed with each part: frame times follow the load.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { startChatServer } from '../tests/e2e/lib/chatServer.mjs';
import { clearCredential, freshProfile, makeKeys, secretText } from '../tests/e2e/lib/identityFixtures.mjs';
import { Peer } from '../tests/e2e/lib/peer.mjs';
import { processTree, programMemoryMb } from '../tests/e2e/lib/processMemory.mjs';
import { seedIdentity, startProgram, stopApp } from '../tests/e2e/lib/profiles.mjs';
import { BINARY, inPage, launch, mainShown, requireBinary } from '../tests/e2e/lib/vostral.mjs';
import { waitFor } from '../tests/e2e/lib/webdriver.mjs';
import { bridgeSamples } from './lib/bridgeTiming.mjs';
import { page } from './lib/pageFrames.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const RUNS = Number(process.env.VOSTRAL_BENCH_RUNS ?? 3);
const SETTLE_MS = Number(process.env.VOSTRAL_BENCH_SETTLE_MS ?? 10_000);
const BARE_VIEW = process.env.VOSTRAL_BARE_VIEW ?? join(root, 'build/bench/vostral_bare_view');
const MINIBROWSER = process.env.VOSTRAL_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const RENDERER = { WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
const ROWS = 10_000;
const BASE = Date.parse('2026-01-01T00:00:00.000Z');
const FRAME_BUDGET_MS = 16.7;

// ---------------------------------------------------------------------------------------------
// Figures

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
}
const range = (values) => `${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)}`;
const load = () => loadavg().map((value) => value.toFixed(1)).join(' ');
const log = (text) => console.log(`[bench] ${text}`);

/** The closing table's rows: [figure, aim, Vostral, reference]. */
const table = [];

// ---------------------------------------------------------------------------------------------
// Whole-program memory

/** Starts a program, waits SETTLE_MS, reads its memory, ends it and waits for its helpers to go. */
async function memoryAfterStart(command, args, env) {
  const child = spawn(command, args, { env: { ...process.env, ...RENDERER, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
  let output = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    output += chunk;
  });
  const exited = new Promise((done) => child.once('exit', done));
  await sleep(SETTLE_MS);
  const alive = child.exitCode === null;
  const pids = alive ? processTree(child.pid) : [];
  const figures = alive ? programMemoryMb(child.pid) : null;
  child.kill('SIGTERM');
  await exited;
  // The next measurement must not share pages with this one's helpers.
  for (let waited = 0; waited < 5_000 && pids.some((pid) => existsSync(`/proc/${pid}`)); waited += 50) await sleep(50);
  if (!figures) throw new Error(`${command} ended before it was measured:\n${output}`);
  return figures;
}

/** Stores the identity's credential entry the way the program does (its schema's attributes). */
function storeCredential(keys) {
  execFileSync(
    'secret-tool',
    ['store', '--label=vostral', 'xdg:schema', 'org.k-tarn.vostral.Credential', 'service', 'vostral', 'account', 'identity', 'target', 'identity.vostral'],
    { input: secretText(keys) },
  );
}

/** Fills a channel's local cache with `count` messages through the page's own cache module. */
async function fillCache(session, serverUrl, channelId, rows) {
  for (let at = 0; at < rows.length; at += 1_000) {
    const [status, error] = await inPage(
      session,
      `const me = T.identity().identity.publicKey;
       for (let at = 0; at < args[2].length; at += 250) await T.messages.upsertCachedMessages(me, args[0], args[1], args[2].slice(at, at + 250));`,
      [serverUrl, channelId, rows.slice(at, at + 1_000)],
    );
    if (status !== 'ok') throw new Error(error);
  }
}

function firstTextChannel(session, serverUrl) {
  return waitFor(
    () =>
      session.executeScript(
        `const c = window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]];
         const t = c && c.channels.find((ch) => ch.type === 'text'); return t ? t.id : null;`,
        [serverUrl],
      ),
    { timeoutMs: 30_000, what: 'the channels' },
  );
}

function cachedRows(channelId, senderId, count, firstId = 1) {
  return Array.from({ length: count }, (_, i) => ({
    id: firstId + i,
    content: `cached message number ${i}`,
    roomId: channelId,
    senderId,
    senderName: 'Bench',
    timestamp: new Date(BASE + i * 1000).toISOString(),
  }));
}

/** A profile with an identity, `servers` saved servers (the first active) and cached messages in its first channel. */
async function chatProfile(keys, servers, cached) {
  const saved = servers.map((s, i) => ({ id: `s${i}`, name: `Server ${i + 1}`, url: s.url }));
  const profile = await seedIdentity(keys, { username: 'Bench', servers: saved, activeServerUrl: servers[0].url });
  const app = await startProgram(profile);
  try {
    const channelId = await firstTextChannel(app.session, servers[0].url);
    await fillCache(app.session, servers[0].url, channelId, cachedRows(channelId, keys.publicKey, cached));
    // Let local storage and the database settle before the program ends.
    await sleep(1_000);
  } finally {
    await stopApp(app);
  }
  return profile;
}

function memoryRow(label, samples) {
  const m = (key) => median(samples.map((s) => s[key]));
  return `${label}: ${m('total').toFixed(0)} MB (host ${m('host').toFixed(0)}, web ${m('web').toFixed(0)} of which anonymous ${m('webAnon').toFixed(0)}, network ${m('network').toFixed(0)}, other ${m('other').toFixed(0)}; range ${range(samples.map((s) => s.total))})`;
}

async function memory() {
  log(`memory: PSS summed over each program's processes ${SETTLE_MS / 1000} s after start, ${RUNS} turns (load ${load()})`);
  const pageDir = mkdtempSync(join(tmpdir(), 'vostral-bare-page-'));
  const pageFile = join(pageDir, 'page.html');
  writeFileSync(pageFile, '<!doctype html><p>One line of text.</p>\n');
  const keys = makeKeys();
  const one = [await startChatServer({ demo: true })];
  const twenty = [...one, ...(await Promise.all(Array.from({ length: 19 }, () => startChatServer({ demo: true }))))];
  try {
    await Promise.all(twenty.map((s) => s.seed({ members: [{ publicKey: keys.publicKey, username: 'Bench' }] })));
    const oneProfile = await chatProfile(keys, one, 1_000);
    const twentyProfile = await chatProfile(keys, twenty, ROWS);
    const setupProfile = freshProfile();
    const samples = { bare: [], mini: [], setup: [], one: [], twenty: [] };
    for (let run = 0; run < RUNS; run += 1) {
      samples.bare.push(await memoryAfterStart(BARE_VIEW, [], {}));
      samples.mini.push(await memoryAfterStart(MINIBROWSER, [`file://${pageFile}`], {}));
      clearCredential('identity');
      samples.setup.push(await memoryAfterStart(BINARY, [], setupProfile.env));
      storeCredential(keys);
      samples.one.push(await memoryAfterStart(BINARY, [], oneProfile.env));
      samples.twenty.push(await memoryAfterStart(BINARY, [], twentyProfile.env));
    }
    clearCredential('identity');
    const bare = median(samples.bare.map((s) => s.total));
    const mini = median(samples.mini.map((s) => s.total));
    log(`  ${memoryRow('bare view (one GTK window, one web view, a one-line page)', samples.bare)}`);
    log(`  ${memoryRow('MiniBrowser on a one-line page', samples.mini)}`);
    const rows = [
      ['whole-program PSS, setup screen', '-', samples.setup],
      ['whole-program PSS, 1 server + 1,000 messages open', 'at most 1.2x the bare view', samples.one],
      ['whole-program PSS, 20 servers + 10,000 cached messages', 'at most 1.5x the bare view', samples.twenty],
    ];
    for (const [label, aim, chosen] of rows) {
      const total = median(chosen.map((s) => s.total));
      log(`  ${memoryRow(label, chosen)}; ${(total / bare).toFixed(2)}x the bare view, ${(total / mini).toFixed(2)}x MiniBrowser`);
      table.push([
        label,
        aim,
        `${total.toFixed(0)} MB (${range(chosen.map((s) => s.total))})`,
        `bare view ${bare.toFixed(0)} MB (**${(total / bare).toFixed(2)}x**), MiniBrowser ${mini.toFixed(0)} MB (${(total / mini).toFixed(2)}x)`,
      ]);
    }
  } finally {
    await Promise.all(twenty.map((s) => s.stop()));
    clearCredential('identity');
    rmSync(pageDir, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------------------------------------
// The channel timeline

async function timeline() {
  const CACHED_CHANNEL = 'random';
  const START_CHANNEL = 'general';
  const keys = makeKeys();
  const reader = new Peer('Reader');
  const server = await startChatServer({ demo: true });
  let app;
  try {
    const members = [
      { publicKey: keys.publicKey, username: 'Bench' },
      { publicKey: reader.publicKey, username: 'Reader' },
    ];
    const seeded = Array.from({ length: ROWS }, (_, i) => ({
      roomId: CACHED_CHANNEL,
      senderId: keys.publicKey,
      senderName: 'Bench',
      content: `${CACHED_CHANNEL} message number ${i + 1}`,
      timestamp: new Date(BASE + i * 60_000).toISOString(),
    }));
    await server.seed({ members, messages: seeded });
    clearCredential('identity');
    const profile = await seedIdentity(keys, {
      username: 'Bench',
      servers: [{ id: 'main', name: 'Main', url: server.url }],
      activeServerUrl: server.url,
    });
    app = await startProgram(profile);
    let { session } = app;
    let pid = app.program.child.pid;
    const firstChannel = () =>
      waitFor(() => session.executeScript('return !!window.__VOSTRAL_TEST__.root() && window.__VOSTRAL_TEST__.root().activeChannelId;'), {
        timeoutMs: 30_000,
        what: 'the first channel',
      });
    await firstChannel();
    // The server numbers the seeded messages in order; the local cache gets the same ids.
    const newestId = (await reader.request(server.url, 'GET', `/chat-history?channel=${CACHED_CHANNEL}`)).body.at(-1).id;
    const rows = seeded.map((m, i) => ({ ...m, id: newestId - ROWS + 1 + i }));
    await fillCache(session, server.url, CACHED_CHANNEL, rows);
    const key = `${server.url}::${CACHED_CHANNEL}`;

    const selectAndPaint = () =>
      page(
        session,
        `T.root().selectChannel(args[0]);
         await B.paintedWhen(() => true);
         const t0 = performance.timeOrigin + performance.now();
         T.root().selectChannel(args[1]);
         const painted = await B.paintedWhen(() => !!document.getElementById('message-row-' + args[2]));
         return painted - t0;`,
        [START_CHANNEL, CACHED_CHANNEL, newestId],
      );
    /** Forgets what the page holds of the channel, so the next open starts from the local cache. */
    const forget = () =>
      page(session, `T.useAppStore.setState((s) => { const next = { ...s.messageCache }; delete next[args[0]]; return { messageCache: next }; });`, [key]);
    const toStart = () => page(session, `T.root().selectChannel(args[0]); await B.paintedWhen(() => true);`, [START_CHANNEL]);

    log(`channel timeline: paging back and returning (load ${load()})`);
    // The memory figures come from a program started afresh: what filling the cache left in the
    // page would count otherwise.
    await sleep(1_000);
    await stopApp(app);
    app = await startProgram(profile);
    ({ session } = app);
    pid = app.program.child.pid;
    await firstChannel();

    // Paging back through everything, then back to the newest: memory and the frames of each prepend.
    await toStart();
    await forget();
    await selectAndPaint();
    await waitFor(() => session.executeScript(`return (window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[0]]?.messages.length ?? 0) >= 50;`, [key]), {
      timeoutMs: 30_000,
      what: 'the loaded rows',
    });
    await sleep(5_000);
    const memStart = programMemoryMb(pid);
    const pssStart = memStart.total;
    const steps = [];
    let stuck = 0;
    for (let step = 0; step < 2_000; step += 1) {
      const figures = await page(
        session,
        `const list = B.list();
         const topLine = list.querySelector('[data-list-top]');
         if (topLine && topLine.textContent === 'This is the beginning of the conversation' && list.scrollTop === 0) return { done: true };
         const before = B.mountedIds();
         const anchorId = before[0];
         // Already at the top, moving there raises no scroll event: nudge the view first.
         if (list.scrollTop === 0) { list.scrollTop = 1; await B.frame(); }
         const heldBefore = B.held(args[0]);
         B.resetFrames();
         list.scrollTop = 0;
         let changed = true;
         try {
           await B.paintedWhen(() => B.mountedIds()[0] !== anchorId || B.held(args[0]) !== heldBefore, 5000);
         } catch { changed = false; }
         const kind = B.held(args[0]) !== heldBefore ? 'page' : 'render';
         // The frames that finish the step (anchoring, measuring) count too.
         await B.frame(); await B.frame();
         return { done: false, changed, kind, longest: B.longest };`,
        [key],
      );
      if (figures.done) break;
      if (figures.changed) {
        steps.push(figures);
        stuck = 0;
      } else if (++stuck >= 5) {
        log('  (paging stopped: nothing new above after 5 tries)');
        break;
      }
    }
    const reachedTop = await page(session, `const t = B.list().querySelector('[data-list-top]'); return t ? t.textContent : '';`);
    const memTop = programMemoryMb(pid);
    const pssTop = memTop.total;
    await page(
      session,
      `const list = B.list();
       for (let i = 0; i < 2000; i += 1) {
         list.scrollTop = list.scrollHeight;
         await B.frame(); await B.frame();
         if (B.mountedIds().includes(args[0]) && B.atEnd()) break;
       }`,
      [newestId],
    );
    await sleep(5_000);
    const memBack = programMemoryMb(pid);
    const pssBack = memBack.total;
    const heldBack = await page(session, `return B.held(args[0]);`, [key]);
    const prepends = steps.filter((s) => s.kind === 'page').map((s) => s.longest);
    const renders = steps.filter((s) => s.kind === 'render').map((s) => s.longest);
    const over = prepends.filter((v) => v > 50).length;
    log(`  paging back through ${ROWS.toLocaleString('en')} messages: ${steps.length} steps, ended at "${reachedTop}"`);
    if (prepends.length) {
      log(`    older page prepended (${prepends.length} steps): longest frame median ${median(prepends).toFixed(0)} ms (${range(prepends)}); ${over} of ${prepends.length} had a frame over 50 ms`);
    }
    if (renders.length) {
      log(`    loaded rows brought in above (${renders.length} steps): longest frame median ${median(renders).toFixed(0)} ms (${range(renders)})`);
    }
    log(`    memory (PSS of the program's processes): ${pssStart.toFixed(0)} MB before, ${pssTop.toFixed(0)} MB at the beginning, ${pssBack.toFixed(0)} MB back at the newest (${((100 * (pssBack - pssStart)) / pssStart).toFixed(0)} %, ${heldBack} messages held)`);
    const parts = (m) => `host ${m.host.toFixed(0)}, web ${m.web.toFixed(0)} (anonymous ${m.webAnon.toFixed(0)}), network ${m.network.toFixed(0)}`;
    log(`      before: ${parts(memStart)}; at the beginning: ${parts(memTop)}; back: ${parts(memBack)}`);
    table.push([
      'PSS after paging back through 10,000 messages, then back to the newest',
      'within 10 % of the start',
      `${pssStart.toFixed(0)} MB -> ${pssTop.toFixed(0)} MB, ${pssBack.toFixed(0)} MB after returning (${pssBack >= pssStart ? '+' : ''}${((100 * (pssBack - pssStart)) / pssStart).toFixed(0)} %)`,
      '-',
    ]);
    table.push([
      'prepend an older page: longest frame',
      'no frame over 50 ms',
      prepends.length ? `${median(prepends).toFixed(0)} ms (${range(prepends)}); ${over} of ${prepends.length} prepends had a frame over 50 ms` : 'no prepends',
      '-',
    ]);

    // Channel open from the local cache.
    log(`  channel open, scrolling and sending (load ${load()})`);
    const opens = [];
    for (let run = 0; run < 5; run += 1) {
      await toStart();
      await forget();
      await sleep(500);
      opens.push(await selectAndPaint());
      await sleep(1_500);
    }
    log(`  channel open from a local cache of ${ROWS.toLocaleString('en')} messages, selection -> newest row painted: median ${median(opens).toFixed(0)} ms (${range(opens)}) (5 runs)`);
    table.push(['channel open from a cache of 10,000 messages', '100 ms', `${median(opens).toFixed(0)} ms (${range(opens)})`, '-']);

    // Scrolling: up through the channel from its newest row, 30 px a frame for 4 s, three times.
    const scrolls = [];
    for (let run = 0; run < 3; run += 1) {
      await toStart();
      await forget();
      await selectAndPaint();
      await sleep(2_000);
      const taken = await page(
        session,
        `const list = B.list();
         const until = performance.now() + 4000;
         B.record();
         while (performance.now() < until) {
           list.scrollTop = Math.max(0, list.scrollTop - 30);
           await B.frame();
         }
         await B.frame(); await B.frame();
         return B.stopRecording();`,
      );
      scrolls.push(taken);
    }
    const underWork = scrolls.map((s) => (100 * s.work.filter((w) => w < FRAME_BUDGET_MS).length) / Math.max(1, s.work.length));
    const longestWork = scrolls.map((s) => Math.max(...s.work));
    // The page's clock ticks in whole milliseconds: a gap of 17 ms is one refresh.
    const onTime = scrolls.map((s) => (100 * s.gaps.filter((g) => g <= FRAME_BUDGET_MS + 1).length) / Math.max(1, s.gaps.length));
    const longestGap = scrolls.map((s) => Math.max(...s.gaps));
    log(
      `  scrolling up 30 px a frame for 4 s (3 runs): frames with under ${FRAME_BUDGET_MS} ms of work ${median(underWork).toFixed(1)} % (${underWork.map((v) => v.toFixed(1)).join(', ')}), longest frame's work ${median(longestWork).toFixed(0)} ms (${range(longestWork)}); frames shown on time ${median(onTime).toFixed(1)} %, longest gap ${median(longestGap).toFixed(0)} ms (${range(longestGap)}); ${median(scrolls.map((s) => s.gaps.length))} frames a run`,
    );
    table.push([
      'scrolling: frames under 16.7 ms',
      '95 %',
      `${median(underWork).toFixed(1)} % (${Math.min(...underWork).toFixed(1)}-${Math.max(...underWork).toFixed(1)}), longest ${median(longestWork).toFixed(0)} ms (${range(longestWork)})`,
      '-',
    ]);

    // The own message: the send to the frame that paints its row.
    const own = [];
    for (let run = 0; run < 10; run += 1) {
      own.push(
        await page(
          session,
          `const text = 'own message ' + args[2];
           const t0 = performance.timeOrigin + performance.now();
           const sent = T.messages.sendChannelMessage(T.identity().identity, args[0], args[1], text);
           const painted = await B.paintedWhen(() => [...document.querySelectorAll('[data-message-id]')].some((r) => r.textContent.includes(text)));
           await sent;
           return painted - t0;`,
          [server.url, CACHED_CHANNEL, run],
        ),
      );
      await sleep(200);
    }
    log(`  own message, send -> row painted: median ${median(own).toFixed(0)} ms (${range(own)}) (10 sends)`);
    table.push(['own message painted after send', '50 ms', `${median(own).toFixed(0)} ms (${range(own)})`, '-']);
  } finally {
    reader.close();
    if (app) await stopApp(app);
    await server.stop();
    clearCredential('identity');
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up and the bridge

/** Microseconds of the first trace line matching `pattern` after the spawn, in ms. */
async function traced(command, args, env, pattern) {
  const startedUs = Math.round((performance.timeOrigin + performance.now()) * 1000);
  const child = spawn(command, args, { env: { ...process.env, ...RENDERER, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
  let text = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    text += chunk;
  });
  let found = null;
  for (let waited = 0; waited < 20_000 && found === null; waited += 10) {
    const match = pattern.exec(text);
    if (match) found = (Number(match[1]) - startedUs) / 1000;
    else await sleep(10);
  }
  child.kill('SIGTERM');
  await new Promise((done) => (child.exitCode === null ? child.once('exit', done) : done()));
  return found;
}

async function startUp() {
  log(`start-up (load ${load()})`);
  clearCredential('identity');
  const profile = freshProfile();
  const ours = [];
  const bare = [];
  for (let run = 0; run < 5; run += 1) {
    const splash = await traced(BINARY, [], { ...profile.env, VOSTRAL_TRACE_STARTUP: '1' }, /^vostral-trace splash-painted (\d+)$/m);
    if (splash !== null) ours.push(splash);
    const first = await traced(BARE_VIEW, ['--trace'], {}, /^bare-trace first-paint (\d+)$/m);
    if (first !== null) bare.push(first);
  }
  log(`  start to splash painted: median ${median(ours).toFixed(0)} ms (${range(ours)}); bare view's first paint: median ${median(bare).toFixed(0)} ms (${range(bare)}) (5 runs each)`);
  table.push([
    'start to splash painted',
    '-',
    `${median(ours).toFixed(0)} ms (${range(ours)})`,
    `bare view's first paint ${median(bare).toFixed(0)} ms (${(median(ours) / median(bare)).toFixed(2)}x)`,
  ]);
}

async function bridge() {
  const CALLS = 2_000;
  log(`bridge round trip (load ${load()})`);
  const ours = [];
  const bare = [];
  for (let run = 0; run < RUNS; run += 1) {
    const app = await launch({ env: RENDERER });
    try {
      await mainShown(app.session);
      const { samples } = await bridgeSamples(app.session, CALLS);
      ours.push(median(samples) * 1000);
    } finally {
      await app.driver.stop().catch(() => {});
      await app.program.stop();
    }
    const output = execFileSync(BARE_VIEW, ['--bridge', String(CALLS)], { env: { ...process.env, ...RENDERER }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const line = /^bare-bridge (.*)$/m.exec(output);
    if (!line) throw new Error(`the bare view gave no bridge figures:\n${output}`);
    bare.push(median(JSON.parse(line[1]).samples) * 1000);
  }
  log(`  "plugin:app|version" round trip: median ${median(ours).toFixed(0)} us (${range(ours)}); the same reply path in the bare view: ${median(bare).toFixed(0)} us (${range(bare)}) (${RUNS} runs of ${CALLS} calls)`);
  table.push(['bridge round trip', '-', `${median(ours).toFixed(0)} us (${range(ours)})`, `the same reply path in the bare view: ${median(bare).toFixed(0)} us (${range(bare)})`]);
}

// ---------------------------------------------------------------------------------------------

requireBinary();
if (!existsSync(BARE_VIEW)) throw new Error(`the bare view is not built: ${BARE_VIEW} (run scripts/build.sh)`);
const parts = (process.env.VOSTRAL_BENCH_PARTS ?? 'memory,timeline,startup,bridge').split(',');
log(`footprint benchmark: ${RUNS} turns, renderer setting WEBKIT_DISABLE_DMABUF_RENDERER=1 on every side, ${readdirSync('/sys/devices/system/cpu').filter((n) => /^cpu\d+$/.test(n)).length} CPUs, load ${load()}`);
if (parts.includes('memory')) await memory();
if (parts.includes('timeline')) await timeline();
if (parts.includes('startup')) await startUp();
if (parts.includes('bridge')) await bridge();
log(`load at the end: ${load()}`);
console.log('\n| figure | aim | Vostral: median (range) | reference, same run |\n|---|---|---|---|');
for (const row of table) console.log(`| ${row.join(' | ')} |`);
