// Session tokens of many servers in the one credential entry: twenty servers' tokens are saved
// and survive a restart of the program (no second login), and a server that hands out an
// over-long token is refused on its own, with its reason shown for it, without costing the other
// servers their saved tokens.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { seedIdentity, startProgram, stopApp } from './lib/profiles.mjs';
import { invoke } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const SERVERS = 20;
// One exit listener per chat server process.
process.setMaxListeners(SERVERS + 10);
const TOO_LONG = 'Login failed: the server gave a session token longer than 4 KiB, which cannot be saved';

describe('session tokens of many servers, one of them hostile', () => {
  const keys = makeKeys();
  const started = [];
  let servers = [];
  let hostile;
  let profile;
  let app;

  const savedTokens = async () => {
    const [status, text] = await invoke(app.session, 'keychain_get', { account: 'identity' });
    assert.equal(status, 'ok', text);
    return text ? (JSON.parse(text).sessionTokens ?? {}) : {};
  };
  const count = (entries, predicate) => entries.filter(predicate).length;
  const isLogin = (e) => e.kind === 'http' && e.method === 'POST' && e.path.startsWith('/auth/');
  const openedWithToken = (e) => e.kind === 'socket' && e.event === 'open' && e.publicKey === keys.publicKey;

  before(async () => {
    // A few at a time: twenty-one servers compiling their sources at once take longer than a
    // server's start allowance on a small machine.
    // Each server is kept as soon as it listens, so that `after` stops every one even when
    // another fails to start (a server left running would keep this file from ever ending).
    for (let i = 0; i <= SERVERS; i += 4) {
      const batch = Math.min(4, SERVERS + 1 - i);
      const outcomes = await Promise.allSettled(Array.from({ length: batch }, () => startChatServer({ startTimeoutMs: 60_000 })));
      for (const outcome of outcomes) if (outcome.status === 'fulfilled') started.push(outcome.value);
      const failed = outcomes.find((outcome) => outcome.status === 'rejected');
      if (failed) throw failed.reason;
    }
    [hostile, ...servers] = started;
    const member = { members: [{ publicKey: keys.publicKey, username: 'Robin' }] };
    await Promise.all([hostile, ...servers].map((server) => server.seed(member)));
    // Its login works, but the token it hands out is 5,000 characters long.
    await hostile.script({ method: 'POST', path: '/auth/verify', status: 200, body: { token: 'h'.repeat(5000) }, times: null });
    const saved = [hostile, ...servers].map((server, i) => ({ id: `s${i}`, name: `Server ${i}`, url: server.url }));
    profile = await seedIdentity(keys, { servers: saved, activeServerUrl: hostile.url });
  });

  after(async () => {
    if (app) await stopApp(app);
    await Promise.all(started.map((server) => server.stop()));
    clearCredential('identity');
  });

  it("saves every server's token and refuses the over-long one for its server alone", async () => {
    app = await startProgram(profile);
    const tokens = await waitFor(
      async () => {
        const saved = await savedTokens();
        return servers.every((server) => saved[server.url]) ? saved : null;
      },
      { timeoutMs: 60_000, what: "all twenty servers' tokens in the credential entry" },
    );
    assert.equal(tokens[hostile.url], undefined, 'the over-long token is not saved');
    assert.equal(Object.keys(tokens).length, SERVERS);

    // The active server is the hostile one: its reason is shown with it.
    const shown = await waitFor(
      () =>
        app.session.executeScript(
          `const el = document.querySelector('[data-login-problem]');
           return el ? { url: el.getAttribute('data-login-problem'), text: el.textContent } : null;`,
        ),
      { timeoutMs: 20_000, what: "the hostile server's login problem" },
    );
    assert.deepEqual(shown, { url: hostile.url, text: TOO_LONG });
  });

  it('keeps the twenty tokens across a restart: no server is asked to log in again', async () => {
    await stopApp(app);
    app = null;
    const cursors = await Promise.all(servers.map((server) => server.logCursor()));
    const hostileCursor = await hostile.logCursor();
    app = await startProgram(profile);

    // Every server's socket opens with the saved token ...
    const logs = await waitFor(
      async () => {
        const all = await Promise.all(servers.map((server, i) => server.log(cursors[i])));
        return all.every((log) => log.some(openedWithToken)) ? all : null;
      },
      { timeoutMs: 60_000, what: 'every server socket opened with its saved token' },
    );
    // ... and none of them saw a challenge or a login.
    logs.forEach((log, i) => assert.equal(count(log, isLogin), 0, `${servers[i].url} was asked to log in again`));

    // The hostile server alone is asked again (its token was never saved) and refused again.
    await waitFor(async () => count(await hostile.log(hostileCursor), isLogin) > 0, {
      timeoutMs: 20_000,
      what: 'a new login at the hostile server',
    });
    const tokens = await savedTokens();
    assert.equal(tokens[hostile.url], undefined);
    assert.deepEqual(
      servers.map((server) => typeof tokens[server.url]),
      servers.map(() => 'string'),
    );
  });
});
