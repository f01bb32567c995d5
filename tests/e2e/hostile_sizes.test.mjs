// Answers far larger than any honest one, in the real program: a 50 MB "/channels" answer (its
// length stated), a "/members" answer sent in chunks without a stated length, and a socket message
// of 17 million characters are each refused with a logged error before they are parsed; the
// window keeps what it held and stays whole.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { inPage } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const DEMO_CHANNELS = ['announcements', 'code', 'design', 'gaming', 'general', 'lounge', 'random'];

describe('oversized answers from a hostile server', () => {
  const keys = makeKeys();
  let chat;
  let app;

  before(async () => {
    chat = await startChatServer({ demo: true });
    await chat.seed({ members: [{ publicKey: keys.publicKey, username: 'Robin' }] });
    app = await startWithIdentity(keys, { servers: [{ id: 'main', name: 'Main', url: chat.url }], activeServerUrl: chat.url });
    await waitFor(async () => JSON.stringify(await channels()) === JSON.stringify(DEMO_CHANNELS), { timeoutMs: 15_000, what: 'the demo channels' });
    // Every error the page logs from here on.
    await app.session.executeScript(
      `window.__errors = [];
       const original = console.error;
       console.error = (...parts) => { window.__errors.push(parts.map(String).join(' ')); original.apply(console, parts); };`,
    );
  });

  after(async () => {
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  const session = () => app.session;

  async function channels() {
    const list = await session().executeScript('return window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]]?.channels ?? [];', [chat.url]);
    return list.map((c) => c.id).sort();
  }

  function loggedError(text) {
    return waitFor(async () => (await session().executeScript('return window.__errors;')).find((line) => line.includes(text)) ?? null, {
      timeoutMs: 30_000,
      what: `the logged error "${text}"`,
    });
  }

  async function reloadServer() {
    const [status, error] = await inPage(
      session(),
      `T.root().selectServer(null);
       await new Promise((r) => setTimeout(r, 0));
       T.root().selectServer(args[0]);`,
      [chat.url],
    );
    assert.equal(status, 'ok', error);
  }

  async function assertWhole() {
    const state = await session().executeScript(
      `return { drawn: !!document.querySelector('[data-region="server-sidebar"]'), failed: [...document.querySelectorAll('[data-region-error]')].length };`,
    );
    assert.deepEqual(state, { drawn: true, failed: 0 });
  }

  it('a 50 MB "/channels" answer is refused before it is parsed; the channels held stay', async () => {
    const channel = (i) => ({ id: `c${i}`, name: `${'x'.repeat(1000)}${i}`, type: 'text', position: i });
    await chat.script({ method: 'GET', path: '/channels', status: 200, body: Array.from({ length: 1024 }, (_, i) => channel(i)), repeat: 50 });
    await reloadServer();
    const line = await loggedError(`Refused the answer of GET /channels of ${chat.url}`);
    assert.match(line, /larger than 4 MiB/);
    assert.deepEqual(await channels(), DEMO_CHANNELS);
    await assertWhole();
    await chat.clearScripts();
  });

  it('a "/members" answer without a stated length is refused once it passes its limit', async () => {
    const member = (i) => ({ publicKey: `k${i}`.padEnd(43, 'x'), username: `member ${i}`.padEnd(1000, '.'), role: 'member' });
    await chat.script({ method: 'GET', path: '/members', status: 200, body: Array.from({ length: 1024 }, (_, i) => member(i)), repeat: 40, chunked: true });
    await reloadServer();
    const line = await loggedError(`Refused the answer of GET /members of ${chat.url}`);
    assert.match(line, /larger than 32 MiB/);
    const members = await session().executeScript('return (window.__VOSTRAL_TEST__.useAppStore.getState().members[arguments[0]] ?? []).length;', [chat.url]);
    assert.ok(members < 1024, `${members} members held`);
    await assertWhole();
    await chat.clearScripts();
  });

  it('a socket message of 17 million characters is refused before it is parsed', async () => {
    const huge = { type: 'CHANNEL_CREATED', channel: { id: 'huge', name: 'y'.repeat(17_000_000), type: 'text', position: 99 } };
    assert.equal(await chat.emit(huge, keys.publicKey), 1);
    await loggedError(`Refused a socket message from ${chat.url}`);
    assert.ok(!(await channels()).includes('huge'));
    await assertWhole();
  });
});
