// A relay that hands over a direct message far larger than any a client writes must not take the
// window down: not when it arrives on the socket, and not when the conversation is opened later
// from the relay's history. The page that took these in is still the page that was loaded (no
// reload happened), and a friend's next ordinary message is shown in it.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { dmRequest, sendDm } from './lib/directMessages.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { waitFor } from './lib/webdriver.mjs';

/** An envelope of 70,000 Base64 characters: past the 64 KiB at which the platform's check ends the page. */
const hugeEnvelope = () => randomBytes(52_500).toString('base64');

describe('a relay handing over an oversized direct message', () => {
  const keys = makeKeys();
  const bea = new Peer('Bea');
  let chat;
  let app;

  before(async () => {
    chat = await startChatServer({ demo: true });
    const joined = await bea.join(chat.url);
    assert.equal(joined.body?.status, 'active', JSON.stringify(joined));
    await chat.seed({
      members: [{ publicKey: keys.publicKey, username: 'Robin', encryptionPublicKey: keys.encryptionPublicKey }],
      friends: [{ a: keys.publicKey, b: bea.publicKey }],
    });
    app = await startWithIdentity(keys, { servers: [{ id: 'chat', name: 'Chat', url: chat.url }] });
    await waitFor(async () => (await chat.sockets()).some((s) => s.publicKey === keys.publicKey), {
      timeoutMs: 15_000,
      what: "the program's socket to the relay",
    });
    // Set once in the loaded page: a reload would take it away.
    await app.session.executeScript('window.__samePage = true;');
  });

  after(async () => {
    bea.close();
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  const session = () => app.session;

  function conversation() {
    return session().executeScript(
      `return (window.__VOSTRAL_TEST__.useAppStore.getState().dmCache[arguments[0]]?.messages ?? []).map((m) => m.content);`,
      [bea.publicKey],
    );
  }

  async function untilShown(text) {
    return waitFor(async () => ((await conversation()).includes(text) ? conversation() : null), {
      timeoutMs: 15_000,
      what: `"${text}" from Bea`,
    });
  }

  async function assertSamePage() {
    assert.equal(await session().executeScript('return window.__samePage === true;'), true, 'the page was not reloaded');
  }

  it('one on the socket, signed by nobody or signed by the friend, changes nothing; the next message shows', async () => {
    const signed = dmRequest(bea, keys, '', { envelope: hugeEnvelope() });
    // Random bytes in the form of a signature (its scalar half reduced), so that they are checked.
    const noise = randomBytes(64);
    noise[63] = 0;
    const unsigned = { ...dmRequest(bea, keys, '', { envelope: hugeEnvelope() }), signature: noise.toString('base64url') };
    for (const [id, message] of [
      [70_001, unsigned],
      [70_002, signed],
    ]) {
      assert.equal(await chat.emit({ type: 'DIRECT_MESSAGE', id, ...message }, keys.publicKey), 1);
    }
    await sendDm(bea, chat.url, keys, 'after the big ones');
    assert.deepEqual(await untilShown('after the big ones'), ['after the big ones']);
    await assertSamePage();
  });

  it('one kept in the relay\'s history leaves the conversation readable when it opens', async () => {
    const big = dmRequest(bea, keys, '', { envelope: hugeEnvelope(), timestamp: new Date(Date.now() - 60_000).toISOString() });
    await chat.seed({ directMessages: [big] });
    // The conversation is read from the relay afresh when it opens.
    await session().executeScript(
      `window.__VOSTRAL_TEST__.useAppStore.setState((s) => { const next = { ...s.dmCache }; delete next[arguments[0]]; return { dmCache: next }; });`,
      [bea.publicKey],
    );
    const cursor = await chat.logCursor();
    const row = await waitFor(() => session().findElements(`[data-friend-key="${bea.publicKey}"]`).then((found) => found[0] ?? null), {
      timeoutMs: 15_000,
      what: "Bea's row",
    });
    await session().click(row);
    await waitFor(async () => (await chat.log(cursor)).some((e) => e.kind === 'http' && e.path === '/relay/dm-history' && e.status === 200), {
      timeoutMs: 15_000,
      what: 'the history request',
    });
    assert.deepEqual(await untilShown('after the big ones'), ['after the big ones'], 'the oversized message is left out');
    await sendDm(bea, chat.url, keys, 'still here');
    await untilShown('still here');
    await assertSamePage();
  });
});
