// Figures of the channel timeline in the real program against a test chat server: a channel
// opened from the local cache holding 10,000 rows and from the server alone (selection to the
// frame that paints the newest row), the user's own message painted after the send, another
// member's live message painted while 10,000 are loaded, each older page brought in while paging
// back (time, the longest frame, how far the top row moved), the rows left mounted after paging
// back through all 10,000, and the memory of the program's processes before and after paging
// through and back. Prints figures; asserts nothing.
import { createPrivateKey, sign } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from '../tests/e2e/lib/chatServer.mjs';
import { clearCredential, makeKeys } from '../tests/e2e/lib/identityFixtures.mjs';
import { Peer } from '../tests/e2e/lib/peer.mjs';
import { programMemoryMb } from '../tests/e2e/lib/processMemory.mjs';
import { seedIdentity, startProgram, stopApp } from '../tests/e2e/lib/profiles.mjs';
import { waitFor } from '../tests/e2e/lib/webdriver.mjs';
import { page } from './lib/pageFrames.mjs';

const ROWS = 10_000;
const RUNS = Number(process.env.VOSTRAL_BENCH_RUNS ?? 5);
const CACHED_CHANNEL = 'random';
const SERVER_CHANNEL = 'design';
const START_CHANNEL = 'general';
const BASE = Date.parse('2026-01-01T00:00:00.000Z');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}
const ms = (value) => `${value.toFixed(0)} ms`;

/** PSS of the program and every process it started, in MB. */
const pssMb = (pid) => programMemoryMb(pid).total;

function seededMessages(roomId, members) {
  return Array.from({ length: ROWS }, (_, i) => ({
    roomId,
    senderId: members[Math.floor(i / 5) % 2].publicKey,
    senderName: members[Math.floor(i / 5) % 2].username,
    content: `${roomId} message number ${i + 1}`,
    timestamp: new Date(BASE + i * 60_000).toISOString(),
  }));
}

function signText(pkcs8, text) {
  const key = createPrivateKey({ key: Buffer.from(pkcs8), format: 'der', type: 'pkcs8' });
  return sign(null, Buffer.from(text, 'utf8'), key).toString('base64url');
}

const keys = makeKeys();
const ann = new Peer('Ann');
const server = await startChatServer({ demo: true });
let app;
try {
  const members = [
    { publicKey: keys.publicKey, username: 'Bench' },
    { publicKey: ann.publicKey, username: 'Ann' },
  ];
  const cachedRows = seededMessages(CACHED_CHANNEL, members);
  await server.seed({ members, messages: [...cachedRows, ...seededMessages(SERVER_CHANNEL, members)] });
  clearCredential('identity');
  const profile = await seedIdentity(keys, {
    username: 'Bench',
    servers: [{ id: 'main', name: 'Main', url: server.url }],
    activeServerUrl: server.url,
  });
  app = await startProgram(profile);
  const { session } = app;
  await waitFor(() => session.executeScript('return !!window.__VOSTRAL_TEST__.root() && window.__VOSTRAL_TEST__.root().activeChannelId;'), {
    timeoutMs: 30_000,
    what: 'the first channel',
  });
  // The server numbers the seeded messages in order: the cached channel's are 1 to 10,000.
  const history = await ann.request(server.url, 'GET', `/chat-history?channel=${CACHED_CHANNEL}`);
  const newestCached = history.body.at(-1).id;
  const serverHistory = await ann.request(server.url, 'GET', `/chat-history?channel=${SERVER_CHANNEL}`);
  const newestServer = serverHistory.body.at(-1).id;

  // The local cache of the first channel holds all 10,000 rows, with the server's ids.
  for (let at = 0; at < ROWS; at += 1_000) {
    await page(
      session,
      `const me = T.identity().identity.publicKey;
       const rows = args[2].map((m, i) => ({ ...m, id: args[3] + i }));
       for (let at = 0; at < rows.length; at += 250) await T.messages.upsertCachedMessages(me, args[0], args[1], rows.slice(at, at + 250));`,
      [server.url, CACHED_CHANNEL, cachedRows.slice(at, at + 1_000), newestCached - ROWS + 1 + at],
    );
  }
  const key = (channel) => `${server.url}::${channel}`;
  /** Selects a channel and answers the time from the selection to the painted newest row. */
  async function openChannel(channel, newestId) {
    return page(
      session,
      `T.root().selectChannel(args[0]);
       await B.paintedWhen(() => T.root().activeChannelId === args[0] || true);
       const t0 = performance.timeOrigin + performance.now();
       T.root().selectChannel(args[1]);
       const painted = await B.paintedWhen(() => !!document.getElementById('message-row-' + args[2]));
       return painted - t0;`,
      [START_CHANNEL, channel, newestId],
    );
  }
  /** Forgets what the page holds of a channel, so the next open starts from the cache. */
  function forget(channel) {
    return page(
      session,
      `T.useAppStore.setState((s) => { const next = { ...s.messageCache }; delete next[args[0]]; return { messageCache: next }; });`,
      [key(channel)],
    );
  }

  // Open from the local cache (the server's newest page follows later and changes nothing shown).
  const fromCache = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page(session, `T.root().selectChannel(args[0]);`, [START_CHANNEL]);
    await sleep(300);
    await forget(CACHED_CHANNEL);
    fromCache.push(await openChannel(CACHED_CHANNEL, newestCached));
    await sleep(1_000);
  }
  console.log(`[bench] channel open from the local cache with ${ROWS} cached rows, selection -> newest row painted: median ${ms(median(fromCache))}, max ${ms(Math.max(...fromCache))} (${RUNS} runs)`);

  // Open from the server alone: nothing cached, nothing held.
  const fromServer = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page(session, `T.root().selectChannel(args[0]);`, [START_CHANNEL]);
    await sleep(300);
    await page(
      session,
      `const me = T.identity().identity.publicKey;
       const rows = await T.messages.getCachedMessages(me, args[0], args[1]);
       for (const row of rows) await T.messages.deleteCachedMessage(me, args[0], args[1], row.id);`,
      [server.url, SERVER_CHANNEL],
    );
    await forget(SERVER_CHANNEL);
    fromServer.push(await openChannel(SERVER_CHANNEL, newestServer));
    await sleep(1_000);
  }
  console.log(`[bench] channel open from the server (no cached rows), selection -> newest row painted: median ${ms(median(fromServer))}, max ${ms(Math.max(...fromServer))} (${RUNS} runs)`);

  // The cached channel again: the cache gives its newest rows at once, paging back brings the rest.
  await page(session, `T.root().selectChannel(args[0]);`, [START_CHANNEL]);
  await forget(CACHED_CHANNEL);
  await openChannel(CACHED_CHANNEL, newestCached);
  await waitFor(
    () => session.executeScript(`return (window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[0]]?.messages.length ?? 0) >= 100;`, [key(CACHED_CHANNEL)]),
    { timeoutMs: 30_000, what: 'the loaded rows' },
  );
  await sleep(1_500);
  // The cache gives the newest rows at once; paging back brings the rest from the server.
  const loaded = await session.executeScript(`return window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[0]].messages.length;`, [key(CACHED_CHANNEL)]);

  // Memory before paging, then page back through everything, then return to the end.
  const heap = () => session.executeScript('return performance.memory ? performance.memory.usedJSHeapSize : null;');
  const pid = app.program.child.pid;
  const pssBefore = pssMb(pid);
  const heapBefore = await heap();

  const steps = [];
  let mountedMax = 0;
  let stuck = 0;
  for (let step = 0; step < 1_000; step += 1) {
    const figures = await page(
      session,
      `const list = B.list();
       const before = B.mountedIds();
       const topLine = list.querySelector('[data-list-top]');
       if (topLine && topLine.textContent === 'This is the beginning of the conversation' && list.scrollTop === 0) return { done: true, mounted: before.length };
       const anchorId = before[0];
       const anchorRow = () => document.querySelector('[data-message-id="' + anchorId + '"] [data-message-row]');
       const offset = () => anchorRow() ? anchorRow().getBoundingClientRect().top - list.getBoundingClientRect().top : null;
       // Already at the top, moving there raises no scroll event: nudge the view first.
       if (list.scrollTop === 0) { list.scrollTop = 1; await new Promise((r) => requestAnimationFrame(r)); }
       list.scrollTop = 0;
       const anchorAt = offset();
       B.resetFrames();
       const t0 = performance.now();
       const held = () => T.useAppStore.getState().messageCache[args[0]].messages.length;
       const heldBefore = held();
       let changed = true;
       try {
         await B.paintedWhen(() => B.mountedIds()[0] !== anchorId || held() !== heldBefore, 3000);
       } catch { changed = false; }
       const kind = held() !== heldBefore ? 'page' : 'render';
       const took = performance.now() - t0;
       // Let the anchoring settle, then see where the old top row is drawn.
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       const moved = anchorAt === null || offset() === null ? null : Math.abs(offset() - anchorAt);
       return { done: false, changed, kind, took, longest: B.longest, moved, mounted: B.mountedIds().length, first: B.mountedIds()[0] };`,
      [key(CACHED_CHANNEL)],
    );
    mountedMax = Math.max(mountedMax, figures.mounted);
    if (figures.done) break;
    if (figures.changed) {
      steps.push(figures);
      stuck = 0;
    } else if (++stuck >= 5) {
      console.log(`[bench]   (paging stopped: nothing new above row ${figures.first} after 5 tries)`);
      break;
    }
    if (process.env.VOSTRAL_BENCH_VERBOSE && step % 25 === 0) console.log(`[bench]   step ${step}: first mounted row ${figures.first}`);
  }
  const mountedAtTop = await page(session, `return B.mountedIds().length;`);
  const describe = (label, chosen) => {
    if (chosen.length === 0) return;
    const took = chosen.map((s) => s.took);
    const longest = chosen.map((s) => s.longest);
    const moved = chosen.map((s) => s.moved).filter((m) => m !== null);
    console.log(`[bench]   ${label} (${chosen.length} steps): scroll to the top -> painted: median ${ms(median(took))}, p95 ${ms(percentile(took, 0.95))}, max ${ms(Math.max(...took))}; longest frame (main-thread work): median ${ms(median(longest))}, max ${ms(Math.max(...longest))}; previous top row moved: median ${median(moved).toFixed(1)} px, max ${Math.max(...moved).toFixed(1)} px`);
  };
  console.log(`[bench] paging back through ${ROWS} rows (${loaded} loaded at the start): ${steps.length} steps`);
  describe('older page from the server prepended', steps.filter((s) => s.kind === 'page'));
  describe('loaded rows rendered above', steps.filter((s) => s.kind === 'render'));
  console.log(`[bench]   mounted rows at the beginning of the conversation: ${mountedAtTop} (most at any step: ${mountedMax})`);

  const pssTop = pssMb(pid);
  await page(
    session,
    `const list = B.list();
     for (let i = 0; i < 400; i += 1) {
       list.scrollTop = list.scrollHeight;
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       if (B.mountedIds().includes(args[0]) && list.scrollTop + list.clientHeight >= list.scrollHeight - 2) break;
     }`,
    [newestCached],
  );
  await sleep(3_000);
  const pssBack = pssMb(pid);
  const heapBack = await heap();
  const mountedBack = await page(session, `return B.mountedIds().length;`);
  console.log(`[bench] memory (PSS of the program and its processes): ${pssBefore.toFixed(0)} MB before paging, ${pssTop.toFixed(0)} MB at the beginning (+${(pssTop - pssBefore).toFixed(0)} MB), ${pssBack.toFixed(0)} MB back at the end (+${(pssBack - pssBefore).toFixed(0)} MB); ${mountedBack} rows mounted there`);
  if (heapBefore !== null && heapBack !== null) {
    console.log(`[bench] JS heap: ${(heapBefore / 1048576).toFixed(1)} MB before, ${(heapBack / 1048576).toFixed(1)} MB after paging through and back`);
  } else {
    console.log('[bench] JS heap: not reported by this web view (no performance.memory)');
  }
  const loadedNow = await session.executeScript(`return window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[0]].messages.length;`, [key(CACHED_CHANNEL)]);
  // Own message: the send to the painted pending copy, and to the painted confirmed row.
  const ownPainted = [];
  const ownConfirmed = [];
  for (let run = 0; run < 10; run += 1) {
    const figures = await page(
      session,
      `const text = 'own message ' + args[2];
       const shows = (confirmed) => [...document.querySelectorAll('[data-message-id]')].some((r) =>
         r.textContent.includes(text) && (!confirmed || r.dataset.messageStatus === undefined));
       const t0 = performance.timeOrigin + performance.now();
       const sent = T.messages.sendChannelMessage(T.identity().identity, args[0], args[1], text);
       const painted = await B.paintedWhen(() => shows(false));
       const confirmed = await B.paintedWhen(() => shows(true));
       await sent;
       return { painted: painted - t0, confirmed: confirmed - t0 };`,
      [server.url, CACHED_CHANNEL, run],
    );
    ownPainted.push(figures.painted);
    ownConfirmed.push(figures.confirmed);
    await sleep(200);
  }
  console.log(`[bench] own message with ${loadedNow} loaded, send -> row painted: median ${ms(median(ownPainted))}; -> the server's confirmed row painted: median ${ms(median(ownConfirmed))} (10 sends)`);

  // Another member's live message: from the test posting it to the frame that paints it.
  const live = [];
  for (let run = 0; run < 10; run += 1) {
    const content = `live message ${run}`;
    const waiting = page(
      session,
      `return B.paintedWhen(() => [...document.querySelectorAll('[data-message-id]')].some((r) => r.textContent.includes(args[0])));`,
      [content],
    );
    await sleep(100);
    const timestamp = new Date().toISOString();
    const postedAt = Date.now();
    await ann.request(server.url, 'POST', '/messages', {
      roomId: CACHED_CHANNEL,
      content,
      timestamp,
      userId: ann.publicKey,
      senderName: 'Ann',
      signature: signText(ann.keys.pkcs8, `${CACHED_CHANNEL}:${timestamp}:${content}`),
    });
    live.push((await waiting) - postedAt);
    await sleep(200);
  }
  console.log(`[bench] live message from another member with ${loadedNow} loaded, post -> row painted: median ${ms(median(live))}, max ${ms(Math.max(...live))} (10 messages; includes the server's socket delivery)`);

} finally {
  ann.close();
  if (app) await stopApp(app);
  await server.stop();
  clearCredential('identity');
}
