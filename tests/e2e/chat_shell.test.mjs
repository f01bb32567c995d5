// The chat shell in the real program against test chat servers: joining through the add-server
// dialog (open, owner token, waiting list, removal and rejoin, ban), and friends kept live across
// two servers with a second user played by the test.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { clearInput, startWithIdentity, stopApp } from './lib/profiles.mjs';
import { clickButton, inPage, typeInto, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

/** The saved servers as the identity holds them. */
function savedServers(session) {
  return session.executeScript('return window.__VOSTRAL_TEST__.identity().servers;');
}

async function clickLabel(session, label) {
  const element = await waitFor(() => session.findElements(`[aria-label="${label}"]`).then((found) => found[0] ?? null), {
    what: `the element labelled "${label}"`,
  });
  await session.click(element);
}

async function addServer(session, name, url) {
  await clickLabel(session, 'Add new server');
  await typeInto(session, 'input[placeholder="Server name..."]', name);
  await typeInto(session, 'input[placeholder^="Address (e.g. "]', url);
  await clickButton(session, 'Add Server');
}

function dialogText(session) {
  return session.executeScript(
    `const d = document.querySelector('[role="dialog"]'); return d ? d.innerText : null;`,
  );
}

describe('joining servers', () => {
  const keys = makeKeys();
  const servers = {};
  let app;

  before(async () => {
    servers.demo = await startChatServer({ demo: true });
    servers.fresh = await startChatServer({ ownerToken: 'claim-me-123' });
    servers.club = await startChatServer({ demo: true });
    await servers.club.seed({ joinPolicy: 'approval' });
    app = await startWithIdentity(keys);
  });

  after(async () => {
    if (app) await stopApp(app);
    for (const server of Object.values(servers)) await server.stop();
    clearCredential('identity');
  });

  it('joins an open server and loads its channels', async () => {
    const { session } = app;
    await addServer(session, '  Demo Server ', servers.demo.url);
    const saved = await waitFor(async () => {
      const list = await savedServers(session);
      return list.length === 1 ? list : null;
    }, { what: 'the saved server' });
    assert.equal(saved[0].name, 'Demo Server');
    assert.equal(saved[0].url, servers.demo.url);
    assert.equal(saved[0].pushEnabled, true);
    assert.equal(await dialogText(session), null, 'the dialog closed');
    await clickLabel(session, 'Demo Server');
    const channels = await waitFor(
      () =>
        session.executeScript(
          'const c = window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]]; return c && c.channels.length ? c.channels : null;',
          [servers.demo.url],
        ),
      { timeoutMs: 15_000, what: 'the channels of the joined server' },
    );
    assert.ok(channels.length > 0);
    // The server learned about the member, with the signature it checked.
    const state = await servers.demo.state();
    assert.ok(JSON.stringify(state).includes(keys.publicKey));
  });

  it('claims ownership of a server without an owner', async () => {
    const { session } = app;
    await addServer(session, 'Fresh', servers.fresh.url);
    await waitFor(async () => (await dialogText(session))?.includes('Owner Token Required'), { what: 'the token step' });
    assert.match(
      await dialogText(session),
      /This server has no registered owner\. Enter the token printed in the server terminal to claim ownership\./,
    );
    await typeInto(session, 'input[placeholder="Owner token..."]', 'wrong-token');
    await clickButton(session, 'Claim Ownership');
    await waitForText(session, 'Invalid owner token');
    await clearInput(session, 'input[placeholder="Owner token..."]');
    await typeInto(session, 'input[placeholder="Owner token..."]', ' claim-me-123 ');
    await clickButton(session, 'Claim Ownership');
    await waitFor(async () => (await savedServers(session)).some((s) => s.url === servers.fresh.url), {
      what: 'the claimed server',
    });
    const [, permissions] = await inPage(
      session,
      `const r = await T.session.authedFetch(args[0], '/me/permissions'); return r.json();`,
      [servers.fresh.url],
    );
    assert.equal(permissions.role, 'owner');
  });

  it('waits for approval, then becomes a member', async () => {
    const { session } = app;
    await addServer(session, 'Club', servers.club.url);
    await waitFor(async () => (await dialogText(session))?.includes('Request Sent'), { what: 'the pending step' });
    assert.match(await dialogText(session), /You've been added to the waiting list for Club\. An owner must approve your request\./);
    await clickButton(session, 'Got it');
    const saved = (await savedServers(session)).find((s) => s.url === servers.club.url);
    assert.equal(saved.pending, true);

    await clickLabel(session, 'Club (pending)');
    await waitForText(session, 'Your join request for Club is awaiting approval from an admin.');
    await clickButton(session, 'Check if approved');
    await waitForText(session, "You haven't been approved yet. Try again later.");
    await servers.club.approveJoin(keys.publicKey);
    await clickButton(session, 'Check if approved');
    await waitFor(async () => (await savedServers(session)).find((s) => s.url === servers.club.url)?.pending === false, {
      what: 'the approved server',
    });
    assert.equal(
      await session.executeScript('return window.__VOSTRAL_TEST__.useAppStore.getState().activeServerUrl;'),
      servers.club.url,
    );
  });

  it('shows a removal from a server that is not active, rejoins, and forgets a ban', async () => {
    const { session } = app;
    // The demo server is not the active one: its own listener still hears the removal.
    await servers.demo.kick(keys.publicKey);
    await waitFor(async () => (await savedServers(session)).find((s) => s.url === servers.demo.url)?.kicked === true, {
      timeoutMs: 15_000,
      what: 'the removal to be recorded',
    });
    await clickLabel(session, 'Demo Server (removed)');
    await waitForText(
      session,
      'You were removed from Demo Server. You can ask to join again — an admin will need to approve the request.',
    );
    await clickButton(session, 'Request to rejoin');
    await waitFor(async () => (await savedServers(session)).find((s) => s.url === servers.demo.url)?.kicked === false, {
      what: 'the rejoined server',
    });

    // A ban removes the server from the rail.
    await servers.demo.ban(keys.publicKey, 'spam');
    await waitFor(async () => !(await savedServers(session)).some((s) => s.url === servers.demo.url), {
      timeoutMs: 15_000,
      what: 'the banned server to leave the rail',
    });
    // Adding it again tells why.
    await addServer(session, 'Demo again', servers.demo.url);
    await waitForText(session, 'You are banned from this server: spam');
    assert.equal((await savedServers(session)).some((s) => s.url === servers.demo.url), false);
    await clickButton(session, 'Cancel');
  });
});

describe('friends across two servers', () => {
  const keys = makeKeys();
  const servers = {};
  const bea = new Peer('Bea');
  const cal = new Peer('Cal');
  let app;

  before(async () => {
    servers.one = await startChatServer({ demo: true });
    servers.two = await startChatServer({ demo: true });
    for (const server of Object.values(servers)) {
      for (const peer of [bea, cal]) {
        const joined = await peer.join(server.url);
        assert.equal(joined.body?.status, 'active', JSON.stringify(joined));
        await peer.listen(server.url);
      }
    }
    // The program's user is a member of both; the rail keeps both, the first one active.
    for (const server of Object.values(servers)) await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Robin' }] });
    app = await startWithIdentity(keys, {
      servers: [
        { id: 'one', name: 'One', url: servers.one.url },
        { id: 'two', name: 'Two', url: servers.two.url },
      ],
    });
  });

  after(async () => {
    bea.close();
    cal.close();
    if (app) await stopApp(app);
    for (const server of Object.values(servers)) await server.stop();
    clearCredential('identity');
  });

  function friends(session) {
    return session.executeScript('return window.__VOSTRAL_TEST__.useAppStore.getState().friends;');
  }

  it('receives a request on a server that is not active and accepts it', async () => {
    const { session } = app;
    await session.executeScript('window.__VOSTRAL_TEST__.useAppStore.getState().setActiveServerUrl(arguments[0]);', [servers.one.url]);
    // Both servers' sockets are open for the friend listeners.
    await waitFor(async () => (await servers.two.sockets()).some((s) => s.publicKey === keys.publicKey), {
      timeoutMs: 15_000,
      what: 'the socket to the server that is not active',
    });
    const sent = await bea.request(servers.two.url, 'POST', '/friends/request', { recipientPublicKey: keys.publicKey });
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    const incoming = await waitFor(
      () =>
        session.executeScript(
          'const l = window.__VOSTRAL_TEST__.useAppStore.getState().incomingFriendRequests[arguments[0]]; return l && l.length ? l : null;',
          [servers.two.url],
        ),
      { timeoutMs: 10_000, what: 'the incoming request' },
    );
    assert.equal(incoming[0].requesterId, bea.publicKey);
    assert.equal(incoming[0].requesterUsername, 'Bea');

    const [status, error] = await inPage(session, 'return T.friendActions.accept(args[0], args[1], args[2]);', [
      servers.two.url,
      incoming[0].id,
      bea.publicKey,
    ]);
    assert.equal(status, 'ok', error);
    const list = await friends(session);
    assert.equal(list.length, 1);
    assert.equal(list[0].publicKey, bea.publicKey);
    assert.equal(list[0].relayServerUrl, servers.two.url);
    assert.equal(list[0].encryptionPublicKey, bea.keys.encryptionPublicKey);
    await waitFor(() => bea.events.some((e) => e.url === servers.two.url && e.message.type === 'FRIEND_REQUEST_ACCEPTED'), {
      what: 'the acceptance at the requester',
    });
  });

  it('adds a friend when its own request is accepted, and ignores acceptances it never asked for', async () => {
    const { session } = app;
    const [status, error] = await inPage(session, 'return T.friendActions.sendRequest(args[0], args[1]);', [
      servers.one.url,
      cal.publicKey,
    ]);
    assert.equal(status, 'ok', error);
    const requests = await cal.request(servers.one.url, 'GET', '/friends/requests');
    const request = requests.body.incoming.find((r) => r.requesterId === keys.publicKey);
    assert.ok(request, JSON.stringify(requests.body));
    // A server that claims an acceptance nobody asked for is not believed.
    await servers.two.emit(
      { type: 'FRIEND_REQUEST_ACCEPTED', recipientId: 'A'.repeat(43), recipientUsername: 'Mallory', recipientPfp: null, recipientEncryptionPublicKey: '', since: new Date().toISOString() },
      keys.publicKey,
    );
    const accepted = await cal.request(servers.one.url, 'POST', `/friends/requests/${request.id}/accept`);
    assert.equal(accepted.status, 200, JSON.stringify(accepted.body));
    const list = await waitFor(async () => {
      const current = await friends(session);
      return current.some((f) => f.publicKey === cal.publicKey) ? current : null;
    }, { timeoutMs: 10_000, what: 'the accepted friend' });
    assert.deepEqual(list.map((f) => f.publicKey).sort(), [bea.publicKey, cal.publicKey].sort());
    assert.equal(list.find((f) => f.publicKey === cal.publicKey).relayServerUrl, servers.one.url);
  });

  it('forgets a friend who ends the friendship', async () => {
    const { session } = app;
    const removed = await bea.request(servers.two.url, 'POST', `/friends/unfriend/${encodeURIComponent(keys.publicKey)}`);
    assert.ok(removed.status < 300, JSON.stringify(removed.body));
    await waitFor(async () => !(await friends(session)).some((f) => f.publicKey === bea.publicKey), {
      timeoutMs: 10_000,
      what: 'the friend to be removed',
    });
  });
});
