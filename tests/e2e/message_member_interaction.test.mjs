// The profile card and the member menu opened from the channel's messages in the real program
// against the test chat server: the sender's name opens the sender's card, a real right-click on
// the sender's picture the member menu, a mention chip the mentioned member's card, and the name
// of someone who is no member of the server opens nothing.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { ELEMENT_KEY, elementReference, waitFor } from './lib/webdriver.mjs';

const CARD = '[data-profile-card]';

/** An element inside a message row, once that row is drawn. */
function inRow(session, messageId, css) {
  return waitFor(() => session.findElements(`#message-row-${messageId} ${css}`).then((found) => found[0] ?? null), {
    timeoutMs: 20_000,
    what: `${css} in message ${messageId}`,
  });
}

function cardOf(session, publicKey) {
  return waitFor(() => session.findElements(`[data-profile-card="${publicKey}"]`).then((found) => found[0] ?? null), {
    what: `the profile card of ${publicKey.slice(0, 8)}`,
  });
}

/**
 * A right-click as the pointer does it: the secondary button goes down over the element, which
 * opens the context menu on this platform. The button is not let go: WebKitWebDriver delivers the
 * release of any button as a primary-button release with a click, which a real mouse never does.
 */
async function rightClick(session, element) {
  const origin = { [ELEMENT_KEY]: elementReference(element)[ELEMENT_KEY] };
  await session.command('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin, x: 0, y: 0 },
          { type: 'pointerDown', button: 2 },
        ],
      },
    ],
  });
}

function menuLabels(session) {
  return session.executeScript(`return [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent.trim());`);
}

async function closeOverlays(session) {
  await session.executeScript(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
  await waitFor(
    async () => (await session.findElements(CARD)).length === 0 && (await session.findElements('[role="menu"]')).length === 0,
    { what: 'the card and the menu to close' },
  );
}

describe('profile card and member menu from the messages', () => {
  const keys = makeKeys();
  const pat = makeKeys();
  const kim = makeKeys();
  const zed = makeKeys();
  let chat;
  let app;
  let ids;

  before(async () => {
    chat = await startChatServer();
    const seeded = await chat.seed({
      channels: [{ id: 'general', name: 'general', type: 'text' }],
      members: [
        { publicKey: keys.publicKey, username: 'Robin', role: 'owner', encryptionPublicKey: keys.encryptionPublicKey },
        { publicKey: pat.publicKey, username: 'Pat', role: 'member' },
        { publicKey: kim.publicKey, username: 'Kim', role: 'member' },
      ],
      messages: [
        { roomId: 'general', senderId: pat.publicKey, senderName: 'Pat', content: 'hello from Pat' },
        { roomId: 'general', senderId: keys.publicKey, senderName: 'Robin', content: `ask @${kim.publicKey} about it` },
        // Someone who has left: no member entry and no profile on the server.
        { roomId: 'general', senderId: zed.publicKey, senderName: 'Zed', content: 'I was here' },
      ],
    });
    ids = seeded.messageIds;
    app = await startWithIdentity(keys, { servers: [{ id: 'main', name: 'Main', url: chat.url }], activeServerUrl: chat.url });
  });

  after(async () => {
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  it("a press on the sender's name opens that member's card beside the name", async () => {
    const { session } = app;
    const name = await inRow(session, ids[0], '[data-sender-name]');
    await session.click(name);
    const card = await cardOf(session, pat.publicKey);
    const text = await session.executeScript('return arguments[0].textContent;', [card]);
    assert.match(text, /Pat/);
    assert.match(text, /Add Friend/);
    assert.match(text, /Kick/, 'the owner may kick from the card');
    // Placed beside the name it was opened from, not at the window's corner.
    const [nameBox, cardBox] = await session.executeScript(
      'return [arguments[0], arguments[1]].map((e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top }; });',
      [name, card],
    );
    assert.ok(cardBox.left >= nameBox.right, `card at ${cardBox.left}, name ends at ${nameBox.right}`);
    await closeOverlays(session);
  });

  it("a right-click on the sender's picture opens the member menu, and its first entry the card", async () => {
    const { session } = app;
    const avatar = await inRow(session, ids[0], '[data-sender-avatar]');
    await rightClick(session, avatar);
    const labels = await waitFor(async () => ((await menuLabels(session)).length > 0 ? menuLabels(session) : null), { what: 'the member menu' });
    assert.deepEqual(labels, ['View Profile', 'Server Mute', 'Server Deafen', 'Ban from Voice', 'Chat Ban', 'Timeout', 'Kick from Server', 'Ban from Server']);
    const entry = await waitFor(
      () => session.executeScript(`return [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((e) => e.textContent.trim() === 'View Profile') ?? null;`),
      { what: '"View Profile"' },
    );
    await session.click(entry);
    await cardOf(session, pat.publicKey);
    await closeOverlays(session);
  });

  it("a mention chip opens the mentioned member's card", async () => {
    const { session } = app;
    await session.click(await inRow(session, ids[1], `[data-mention="${kim.publicKey}"]`));
    const card = await cardOf(session, kim.publicKey);
    assert.match(await session.executeScript('return arguments[0].textContent;', [card]), /Kim/);
    await closeOverlays(session);
  });

  it('the name of someone who is no member opens nothing', async () => {
    const { session } = app;
    const name = await inRow(session, ids[2], '[data-sender-name]');
    assert.equal(await session.executeScript('return arguments[0].textContent;', [name]), 'Zed');
    assert.equal(await session.executeScript('return arguments[0].hasAttribute("data-pressable");', [name]), false);
    await session.click(name);
    // Pressing a member's name afterwards opens a card at once: the press before it had its turn.
    await session.click(await inRow(session, ids[0], '[data-sender-name]'));
    await cardOf(session, pat.publicKey);
    assert.deepEqual(await session.findElements(`[data-profile-card="${zed.publicKey}"]`), []);
    await closeOverlays(session);
  });
});
