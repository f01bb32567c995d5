// Figures of what one hostile server's item costs the page in the real program: the longest stall
// of the page's main thread (the longest gap between two animation frames) while a message with
// 20,000 characters of nested emphasis, a 1 MB Markdown line, 1 MB of plain text, a message with
// 10,000 reactions, the Roles section with 10,002 roles, a 1 MB message in the Log Browser and a
// 50 MB "/channels" answer arrive and are drawn, with what the page showed for each; beside them an
// ordinary message, the most Markdown a message gets read, and the same server selection with
// ordinary answers. VOSTRAL_BENCH_CASES (short, budget, emphasis, markdown, plain, reactions,
// roles, logbrowser, channels) picks cases, VOSTRAL_BENCH_RUNS the runs per message case. Prints
// figures; asserts nothing.
import { startChatServer } from '../tests/e2e/lib/chatServer.mjs';
import { clearCredential, makeKeys } from '../tests/e2e/lib/identityFixtures.mjs';
import { Peer } from '../tests/e2e/lib/peer.mjs';
import { seedIdentity, startProgram, stopApp } from '../tests/e2e/lib/profiles.mjs';
import { clickText, inPage, serverHeaderMenu, switchToLabel } from '../tests/e2e/lib/vostral.mjs';
import { waitFor } from '../tests/e2e/lib/webdriver.mjs';
import { setTimeout as sleep } from 'node:timers/promises';

const LONG_WAIT_MS = 240_000;
const RUNS = Number(process.env.VOSTRAL_BENCH_RUNS ?? 3);
const MB = 1024 * 1024;
/** VOSTRAL_BENCH_CASES=markdown,roles,... runs only those cases. */
const CASES = process.env.VOSTRAL_BENCH_CASES ? new Set(process.env.VOSTRAL_BENCH_CASES.split(',')) : null;
const runs = (name) => CASES === null || CASES.has(name);

// A frame clock in the page: the longest gap between two animation frames since the last reset.
const PAGE_HELPERS = `
  if (!window.__hostileBench) {
    const bench = { longest: 0, last: performance.now() };
    const tick = (now) => { bench.longest = Math.max(bench.longest, now - bench.last); bench.last = now; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    bench.reset = () => { bench.longest = 0; bench.last = performance.now(); };
    window.__hostileBench = bench;
  }
  const B = window.__hostileBench;
`;

async function page(session, body, args = []) {
  const [status, value] = await inPage(session, PAGE_HELPERS + body, args);
  if (status !== 'ok') throw new Error(value);
  return value;
}

/** Resets the frame clock, runs `act`, waits for `drawn` (a page expression) and two more frames; answers the longest gap. */
async function stall(session, act, drawn, what) {
  await page(session, 'B.reset();');
  const started = Date.now();
  await act();
  await waitFor(() => session.executeScript(`return !!(${drawn});`), { timeoutMs: LONG_WAIT_MS, intervalMs: 200, what });
  const longest = await page(session, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return B.longest;');
  return { longest, total: Date.now() - started };
}

const keys = makeKeys();
const ann = new Peer('Ann');
const server = await startChatServer();
let app;
const figures = [];
function report(what, { longest, total }, shown = '') {
  const line = `[bench] ${what}: longest page stall ${Math.round(longest)} ms (drawn after ${total} ms)${shown ? `; ${shown}` : ''}`;
  figures.push(line);
  console.log(line);
}

try {
  const channels = ['general', 'markdown', 'plain', 'reactions', 'listed'].map((id, position) => ({ id, name: id, type: 'text', position }));
  await server.seed({
    channels,
    members: [
      { publicKey: keys.publicKey, username: 'Bench', role: 'owner' },
      { publicKey: ann.publicKey, username: 'Ann', role: 'member' },
    ],
  });
  clearCredential('identity');
  const profile = await seedIdentity(keys, { username: 'Bench', servers: [{ id: 'main', name: 'Main', url: server.url }], activeServerUrl: server.url });
  app = await startProgram(profile);
  const { session } = app;
  await waitFor(async () => (await server.sockets()).some((s) => s.publicKey === keys.publicKey), { timeoutMs: 30_000, what: 'the socket' });

  let nextId = 900_000;
  const message = (channelId, content, extra = {}) => ({
    type: 'NEW_MESSAGE',
    id: ++nextId,
    channelId,
    roomId: channelId,
    senderId: ann.publicKey,
    senderName: 'Ann',
    content,
    timestamp: new Date().toISOString(),
    messageType: 'text',
    mentionedPublicKeys: [],
    ...extra,
  });
  async function openChannel(channelId) {
    await page(session, 'T.root().selectChannel(args[0]);', [channelId]);
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-region="chat-view"][data-channel-id="${channelId}"]');`), {
      timeoutMs: 30_000,
      what: `#${channelId}`,
    });
  }
  /** Sends the message live into the open channel RUNS times; reports the longest stall of any run. */
  async function liveMessage(what, channelId, content, extra) {
    await openChannel(channelId);
    // The channel's own loading is over before anything is measured.
    await sleep(1_500);
    const results = [];
    let shown;
    for (let run = 0; run < RUNS; run++) {
      const event = message(channelId, content, extra);
      results.push(await stall(session, () => server.emit(event, keys.publicKey), `document.getElementById('message-row-${event.id}')`, what));
      shown = await session.executeScript(
        `const row = document.getElementById('message-row-' + arguments[0]);
         return { text: row.querySelector('[data-message-content]')?.textContent.length ?? 0, chips: row.querySelectorAll('[data-reaction]').length };`,
        [event.id],
      );
      await sleep(500);
    }
    const longest = Math.max(...results.map((r) => r.longest));
    const total = Math.max(...results.map((r) => r.total));
    const median = [...results.map((r) => r.longest)].sort((a, b) => a - b)[Math.floor(results.length / 2)];
    report(what, { longest, total }, `median of ${RUNS} runs ${Math.round(median)} ms; ${shown.text} characters of text drawn${shown.chips ? `, ${shown.chips} reaction chips` : ''}`);
  }

  if (runs('short')) await liveMessage('an ordinary short message (for comparison)', 'listed', 'hello there');
  if (runs('budget')) await liveMessage('128 nested quote marks (the most Markdown marks a message gets read)', 'listed', '>'.repeat(128));
  if (runs('budget')) await liveMessage('128 marks of nested emphasis (the most Markdown marks a message gets read)', 'listed', `${'*_'.repeat(32)}${'_*'.repeat(32)}`);
  if (runs('emphasis')) await liveMessage('a message of 20,000 characters of nested emphasis', 'general', `${'*_'.repeat(5_000)}x${'_*'.repeat(5_000)}`);
  if (runs('markdown')) await liveMessage('a 1 MB Markdown line', 'markdown', '*a* '.repeat(MB / 4));
  if (runs('plain')) await liveMessage('1 MB of plain text', 'plain', 'word '.repeat(MB / 5));
  const reactions = Array.from({ length: 10_000 }, (_, i) => ({ emoji: `e${i}`, count: 1, users: [ann.publicKey] }));
  if (runs('reactions')) await liveMessage('a message with 10,000 reactions', 'reactions', 'react to me', { reactions });

  // The Roles section with 10,002 roles.
  async function rolesSection() {
    const roles = [
      { id: 'owner', name: 'Owner', color: '#ff0000', isBuiltIn: true, display: 'hoist', permissions: [] },
      ...Array.from({ length: 10_000 }, (_, i) => ({ id: `r${i}`, name: `Role ${i}`, color: '#336699', display: 'none', permissions: [] })),
      { id: 'member', name: 'Member', color: '#999999', isBuiltIn: true, display: 'none', permissions: [] },
    ];
    await server.script({ method: 'GET', path: '/roles', status: 200, body: roles });
    await page(session, 'B.reset();');
    const started = Date.now();
    await clickText(session, '[data-settings-nav]', 'Roles');
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-role-list] [data-role-row]') || !!document.querySelector('[data-roles-section] [role="alert"]');`), {
      timeoutMs: LONG_WAIT_MS,
      intervalMs: 200,
      what: 'the roles drawn',
    });
    const longest = await page(session, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return B.longest;');
    const shown = await session.executeScript(`return document.querySelectorAll('[data-role-list] [data-role-row]').length;`);
    report('the Roles section with 10,002 roles', { longest, total: Date.now() - started }, `${shown} role rows mounted`);
    await server.clearScripts();
  }

  // The Log Browser with a 1 MB message: its All tab, then its Messages tab.
  async function logBrowser() {
    await server.script({
      method: 'GET',
      path: '/log-browser/messages*',
      status: 200,
      body: [{ id: 1, channelId: 'general', senderId: ann.publicKey, content: 'word '.repeat(MB / 5), timestamp: new Date().toISOString() }],
      times: null,
    });
    await clickText(session, '[data-settings-nav]', 'Audit Log');
    await clickText(session, '[data-audit-log] button', 'Open Log Browser');
    await switchToLabel(session, 'logbrowser');
    await waitFor(() => session.executeScript(`return document.querySelector('[data-log-server]')?.textContent === 'Main';`), { timeoutMs: 60_000, what: 'the Log Browser' });
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-log-row="message"]');`), { timeoutMs: LONG_WAIT_MS, intervalMs: 200, what: 'the All tab' });
    await page(session, 'B.reset();');
    const started = Date.now();
    await clickText(session, '[data-log-tab]', 'Messages');
    await waitFor(
      () => session.executeScript(`return document.querySelector('[data-log-tab="messages"]')?.getAttribute('aria-pressed') === 'true' && !!document.querySelector('[data-log-row="message"]');`),
      { timeoutMs: LONG_WAIT_MS, intervalMs: 200, what: 'the Messages tab' },
    );
    const longest = await page(session, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return B.longest;');
    const shown = await session.executeScript(`return document.querySelector('[data-log-row="message"]')?.textContent.length ?? 0;`);
    report('a 1 MB message in the Log Browser', { longest, total: Date.now() - started }, `${shown} characters of the row drawn`);
    await server.clearScripts();
    await switchToLabel(session, 'main');
  }

  // A 50 MB "/channels" answer, asked for when the server is selected again.
  async function bigChannels(scripted = true) {
    // 25,600 channels of about 1 KB each, twice over.
    const big = Array.from({ length: 25_600 }, (_, i) => ({ id: `c${i}`, name: `${'x'.repeat(1000)}${i}`, type: 'text', position: i }));
    if (scripted) await server.script({ method: 'GET', path: '/channels', status: 200, body: big, repeat: 2 });
    await page(session, 'T.root().selectServer(null);');
    const cursor = await server.logCursor();
    await page(session, 'B.reset();');
    const started = Date.now();
    await page(session, 'T.root().selectServer(args[0]);', [server.url]);
    await waitFor(async () => (await server.log(cursor)).some((e) => e.kind === 'http' && e.path === '/channels'), { timeoutMs: 60_000, what: 'the /channels request' });
    // The answer is read, refused or parsed within this time; the frame clock keeps the longest
    // gap, and a WebDriver call every 100 ms times how long a call into the page waits.
    let slowestCall = 0;
    const until = Date.now() + 20_000;
    while (Date.now() < until) {
      const sent = Date.now();
      await session.executeScript('return 1;');
      slowestCall = Math.max(slowestCall, Date.now() - sent);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const longest = await page(session, 'return B.longest;');
    const held = await session.executeScript(`return (window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]]?.channels ?? []).length;`, [server.url]);
    const what = scripted ? 'a 50 MB "/channels" answer' : 'the same server selection with its ordinary answers (for comparison)';
    report(what, { longest, total: Date.now() - started }, `${held} channels held; slowest WebDriver call into the page ${slowestCall} ms`);
  }

  await serverHeaderMenu(session, 'Server Settings');
  if (runs('roles')) await rolesSection();
  if (runs('logbrowser')) await logBrowser();
  if (runs('channels')) await bigChannels(false);
  if (runs('channels')) await bigChannels();
} finally {
  if (app) await stopApp(app);
  await server.stop();
  clearCredential('identity');
}
console.log(figures.join('\n'));
