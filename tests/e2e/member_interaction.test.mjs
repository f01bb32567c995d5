// The profile card and the member menu in the real program against the test chat server: a
// member row opens the card with the friend action, a right-click the menu with the entries the
// viewer's permissions allow; a kick and a ban reach the server and the members they remove. Then
// two identities, each in a program of its own, become friends from each other's profile cards
// and write to each other in direct messages.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { clearInput, seedIdentity, startProgram, startWithIdentity, stopApp } from './lib/profiles.mjs';
import { elementWithText, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ENTER = '\uE007';

/** The member pane's row of a member, once it is drawn. */
function memberRow(session, publicKey) {
  return waitFor(
    () => session.findElements(`[data-region="member-list"] [data-member="${publicKey}"]`).then((found) => found[0] ?? null),
    { timeoutMs: 20_000, what: `the member row of ${publicKey.slice(0, 8)}` },
  );
}

/**
 * Presses a member row and answers the profile card it opens, once its opening motion is over: a
 * press aimed at a button while the card still grows could land beside it on a slow machine.
 */
async function openCard(session, publicKey) {
  await session.click(await memberRow(session, publicKey));
  const card = await waitFor(() => session.findElements(`[data-profile-card="${publicKey}"]`).then((found) => found[0] ?? null), {
    what: 'the profile card',
  });
  await waitFor(
    () =>
      session.executeScript(
        `const card = arguments[0];
         const still = card.getAnimations({ subtree: true }).length === 0;
         const transform = getComputedStyle(card).transform;
         return still && (transform === 'none' || transform === 'matrix(1, 0, 0, 1, 0, 0)');`,
        [card],
      ),
    { what: 'the profile card to finish opening' },
  );
  return card;
}

/** Right-clicks a member row and answers the menu's entries as drawn. */
async function menuOf(session, publicKey) {
  await memberRow(session, publicKey);
  return waitFor(
    async () => {
      await session.executeScript(
        `const row = document.querySelector('[data-region="member-list"] [data-member="' + arguments[0] + '"]');
         const box = row.getBoundingClientRect();
         row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.top + 10 }));`,
        [publicKey],
      );
      const labels = await session.executeScript(`return [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent.trim());`);
      return labels.length > 0 ? labels : null;
    },
    { what: 'the member menu' },
  );
}

async function pressMenuEntry(session, label) {
  const entry = await waitFor(() => elementWithText(session, '[role="menu"] [role="menuitem"]', label), { what: `"${label}"` });
  await session.click(entry);
}

/** Clicks an enabled button with that text inside `scope` (a CSS selector). */
async function pressButton(session, scope, text) {
  const button = await waitFor(
    () =>
      session.executeScript(
        `const [scope, text] = arguments;
         return [...document.querySelectorAll(scope + ' button')].find((b) => b.textContent.trim() === text && !b.disabled) ?? null;`,
        [scope, text],
      ),
    { what: `an enabled button "${text}" in ${scope}` },
  );
  await session.click(button);
}

/** The first request of the server's log since `cursor` with that method and path. */
async function loggedRequest(chat, cursor, method, path) {
  return waitFor(
    async () => (await chat.log(cursor)).find((e) => e.kind !== 'socket' && e.method === method && e.path === path) ?? null,
    { what: `${method} ${path} at the server` },
  );
}

function peerEvent(peer, type) {
  return waitFor(() => peer.events.find((e) => e.message.type === type) ?? null, { what: `${type} for ${peer.username}` });
}

describe('profile card and member menu', () => {
  const keys = makeKeys();
  const pat = new Peer('Pat');
  const kim = new Peer('Kim');
  const lee = new Peer('Lee');
  let chat;
  let app;

  before(async () => {
    chat = await startChatServer();
    await chat.seed({
      channels: [{ id: 'general', name: 'general', type: 'text' }],
      members: [
        { publicKey: keys.publicKey, username: 'Robin', role: 'owner', encryptionPublicKey: keys.encryptionPublicKey },
        { publicKey: pat.publicKey, username: 'Pat', role: 'member' },
        { publicKey: kim.publicKey, username: 'Kim', role: 'member' },
        { publicKey: lee.publicKey, username: 'Lee', role: 'member', permissions: ['kick_members'] },
      ],
    });
    for (const peer of [pat, kim]) await peer.listen(chat.url);
    app = await startWithIdentity(keys, { servers: [{ id: 'main', name: 'Main', url: chat.url }], activeServerUrl: chat.url });
  });

  after(async () => {
    for (const peer of [pat, kim, lee]) peer.close();
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  it('a press on a member row opens the card with the name and "Add Friend"', async () => {
    const { session } = app;
    const card = await openCard(session, pat.publicKey);
    const text = await session.executeScript('return arguments[0].textContent;', [card]);
    assert.match(text, /Pat/);
    assert.match(text, /Add Friend/);
    assert.match(text, /Member Since/);
    assert.match(text, /Kick/, 'the owner may kick from the card');
    // Escape closes it.
    await session.executeScript(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
    await waitFor(() => session.findElements('[data-profile-card]').then((found) => found.length === 0), { what: 'the card to close' });
  });

  it('the menu offers what the owner may do, and nothing but the profile on their own row', async () => {
    const { session } = app;
    assert.deepEqual(await menuOf(session, pat.publicKey), [
      'View Profile',
      'Server Mute',
      'Server Deafen',
      'Ban from Voice',
      'Chat Ban',
      'Timeout',
      'Kick from Server',
      'Ban from Server',
    ]);
    await session.executeScript(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
    assert.deepEqual(await menuOf(session, keys.publicKey), ['View Profile']);
    await pressMenuEntry(session, 'View Profile');
    const own = await waitFor(() => session.findElements(`[data-profile-card="${keys.publicKey}"]`).then((f) => f[0] ?? null), { what: 'the own card' });
    const text = await session.executeScript('return arguments[0].textContent;', [own]);
    assert.doesNotMatch(text, /Add Friend|Kick|Ban/);
    await session.executeScript(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
  });

  it('a kick with a reason reaches the server and the kicked member', async () => {
    const { session } = app;
    const cursor = await chat.logCursor();
    await menuOf(session, pat.publicKey);
    await pressMenuEntry(session, 'Kick from Server');
    await waitForText(session, 'Kick Pat');
    await session.sendKeys(await waitFor(() => session.findElements('[role="dialog"] [data-reason-input]').then((f) => f[0] ?? null)), '  spam  ');
    await pressButton(session, '[role="dialog"]', 'Kick Member');
    const request = await loggedRequest(chat, cursor, 'POST', '/admin/kick');
    assert.deepEqual(request.body, { targetPublicKey: pat.publicKey, reason: 'spam' });
    assert.equal(request.status, 200);
    await peerEvent(pat, 'KICKED');
    await waitFor(() => session.findElements('[role="dialog"]').then((f) => f.length === 0), { what: 'the dialog to close' });
    assert.equal((await chat.state()).members.some((m) => m.publicKey === pat.publicKey), false);
  });

  it('a ban with a reason from the card reaches the server and the banned member', async () => {
    const { session } = app;
    const cursor = await chat.logCursor();
    await openCard(session, kim.publicKey);
    await pressButton(session, `[data-profile-card="${kim.publicKey}"]`, 'Ban');
    await waitForText(session, 'Ban Kim');
    await pressButton(session, '[role="dialog"]', 'For a duration');
    await session.sendKeys(await waitFor(() => session.findElements('[role="dialog"] [data-reason-input]').then((f) => f[0] ?? null)), 'rude');
    const before = Date.now();
    await pressButton(session, '[role="dialog"]', 'Ban Member');
    const request = await loggedRequest(chat, cursor, 'POST', '/admin/ban');
    const { banUntil, ...rest } = request.body;
    assert.deepEqual(rest, { targetPublicKey: kim.publicKey, reason: 'rude', banType: 'duration' });
    // Seven days (the default) from the press, as a UTC time.
    assert.match(banUntil, /Z$/);
    const span = Date.parse(banUntil) - before;
    assert.ok(Math.abs(span - 7 * 86_400_000) < 120_000, `ban lasts ${span} ms`);
    await peerEvent(kim, 'BANNED');
    const ban = (await chat.state()).bans.find((b) => b.publicKey === kim.publicKey);
    assert.equal(ban.reason, 'rude');
  });

  it('a timeout of an unreadable length or without a date shows its message and sends nothing', async () => {
    const { session } = app;
    const cursor = await chat.logCursor();
    await menuOf(session, lee.publicKey);
    await pressMenuEntry(session, 'Timeout');
    const amount = await waitFor(() => session.findElements('[role="dialog"] [data-duration-value]').then((f) => f[0] ?? null), { what: 'the amount' });
    await clearInput(session, '[role="dialog"] [data-duration-value]');
    await session.sendKeys(amount, '1e400');
    await pressButton(session, '[role="dialog"]', 'Timeout');
    await waitForText(session, 'Please enter a valid duration');
    await pressButton(session, '[role="dialog"]', 'Until date');
    await pressButton(session, '[role="dialog"]', 'Timeout');
    await waitForText(session, 'Please select a date');
    await pressButton(session, '[role="dialog"]', 'Cancel');
    const sent = (await chat.log(cursor)).filter((e) => e.kind !== 'socket' && e.path === '/moderation/timeout');
    assert.deepEqual(sent, []);
  });
});

describe('two identities in two programs', () => {
  const ana = makeKeys();
  const ben = makeKeys();
  const pat = new Peer('Pat');
  let chat;
  let appA;
  let appB;

  before(async () => {
    chat = await startChatServer();
    await chat.seed({
      channels: [{ id: 'general', name: 'general', type: 'text' }],
      members: [
        { publicKey: ana.publicKey, username: 'Ana', role: 'owner', encryptionPublicKey: ana.encryptionPublicKey },
        { publicKey: ben.publicKey, username: 'Ben', role: 'member', encryptionPublicKey: ben.encryptionPublicKey },
        { publicKey: pat.publicKey, username: 'Pat', role: 'member' },
      ],
    });
    const servers = [{ id: 'main', name: 'Main', url: chat.url }];
    // Each program has its own home and XDG folders. The session's credential store holds one
    // identity entry, which a program reads only while starting: Ana's program is up with her
    // keys before Ben's entry replaces hers.
    appA = await startProgram(await seedIdentity(ana, { username: 'Ana', servers, activeServerUrl: chat.url }));
    appB = await startProgram(await seedIdentity(ben, { username: 'Ben', servers, activeServerUrl: chat.url }));
    await waitFor(
      async () => {
        const keys = (await chat.sockets()).map((s) => s.publicKey);
        return keys.includes(ana.publicKey) && keys.includes(ben.publicKey);
      },
      { timeoutMs: 20_000, what: 'both programs connected' },
    );
  });

  after(async () => {
    pat.close();
    if (appA) await stopApp(appA);
    if (appB) await stopApp(appB);
    await chat?.stop();
    clearCredential('identity');
  });

  it('each program shows its own identity', async () => {
    const identityOf = (app) => app.session.executeScript('return window.__VOSTRAL_TEST__.identity().identity.publicKey;');
    assert.equal(await identityOf(appA), ana.publicKey);
    assert.equal(await identityOf(appB), ben.publicKey);
  });

  it('a plain member\u2019s menu holds only the profile', async () => {
    assert.deepEqual(await menuOf(appB.session, pat.publicKey), ['View Profile']);
    await appB.session.executeScript(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
  });

  it('Ana asks from Ben\u2019s card, Ben accepts on Ana\u2019s card, and both are friends', async () => {
    await openCard(appA.session, ben.publicKey);
    await pressButton(appA.session, `[data-profile-card="${ben.publicKey}"]`, 'Add Friend');
    await waitFor(() => elementWithText(appA.session, `[data-profile-card="${ben.publicKey}"] button`, 'Request Sent'), {
      what: '"Request Sent" on the card',
    });

    await waitFor(() => appB.session.executeScript('return Object.values(window.__VOSTRAL_TEST__.useAppStore.getState().incomingFriendRequests).flat().length > 0;'), {
      timeoutMs: 15_000,
      what: "Ben's program to receive the request",
    });
    await openCard(appB.session, ana.publicKey);
    await pressButton(appB.session, `[data-profile-card="${ana.publicKey}"]`, 'Accept Friend Request');
    await waitForText(appB.session, 'Friends ✓');

    const isFriend = (app, key) =>
      app.session.executeScript('return window.__VOSTRAL_TEST__.useAppStore.getState().friends.some((f) => f.publicKey === arguments[0]);', [key]);
    await waitFor(() => isFriend(appA, ben.publicKey), { timeoutMs: 15_000, what: 'Ben in Ana\u2019s friends' });
    assert.equal(await isFriend(appB, ana.publicKey), true);
    for (const app of [appA, appB]) await app.session.executeScript(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
  });

  it('Ana and Ben write to each other in direct messages', async () => {
    async function openConversation(session, friendKey, friendName) {
      const dmButton = await waitFor(
        () => session.executeScript(`return [...document.querySelectorAll('button[aria-pressed]')].find((b) => b.textContent.trim().startsWith('DM')) ?? null;`),
        { what: 'the direct-message button' },
      );
      await session.click(dmButton);
      const row = await waitFor(() => session.findElements(`[data-friend-key="${friendKey}"]`).then((f) => f[0] ?? null), {
        timeoutMs: 15_000,
        what: `the conversation row of ${friendName}`,
      });
      await session.click(row);
      return waitFor(() => session.findElements(`input[placeholder="Message @${friendName}"]`).then((f) => f[0] ?? null), {
        what: `the send box of ${friendName}`,
      });
    }

    const boxA = await openConversation(appA.session, ben.publicKey, 'Ben');
    const boxB = await openConversation(appB.session, ana.publicKey, 'Ana');
    await appA.session.sendKeys(boxA, `Hello Ben, from Ana${ENTER}`);
    await waitForText(appB.session, 'Hello Ben, from Ana', { timeoutMs: 20_000 });
    await appB.session.sendKeys(boxB, `Hi Ana, Ben here${ENTER}`);
    await waitForText(appA.session, 'Hi Ana, Ben here', { timeoutMs: 20_000 });

    // The relay carried sealed envelopes only.
    const relayed = (await chat.state()).directMessages.map((m) => m.content).join('\n');
    assert.doesNotMatch(relayed, /Hello Ben|Hi Ana/);
  });
});
