// Names that other people chose are drawn direction-isolated in the real program: a member and a
// channel (and its group) whose names hold a right-to-left override (U+202E) are drawn, unchanged, inside an
// element that isolates their direction, so the override cannot reorder the text around them.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { waitFor } from './lib/webdriver.mjs';

const MEMBER_NAME = 'evil\u202Egpj.exe';
const CHANNEL_NAME = 'news\u202Etxt.exe';
const GROUP_NAME = 'talk\u202Egnp.exe';

/** How each element under `scope` whose own text is `name` is drawn: its tag and direction isolation. */
function drawnNames(session, scope, name) {
  return session.executeScript(
    `const [scope, name] = arguments;
     return [...document.querySelectorAll(scope + ' *')]
       .filter((el) => el.textContent === name && [...el.childNodes].every((n) => n.nodeType === Node.TEXT_NODE))
       .map((el) => ({ tag: el.tagName.toLowerCase(), unicodeBidi: getComputedStyle(el).unicodeBidi }));`,
    [scope, name],
  );
}

describe('names with direction overrides', () => {
  const keys = makeKeys();
  const eve = new Peer(MEMBER_NAME);
  let chat;
  let app;

  before(async () => {
    chat = await startChatServer();
    await chat.seed({
      groups: [{ id: 'g1', name: GROUP_NAME, position: 0 }],
      channels: [{ id: 'news', name: CHANNEL_NAME, type: 'text', groupId: 'g1' }],
      members: [
        { publicKey: keys.publicKey, username: 'Robin', role: 'owner', encryptionPublicKey: keys.encryptionPublicKey },
        { publicKey: eve.publicKey, username: MEMBER_NAME, role: 'member' },
      ],
      messages: [{ roomId: 'news', senderId: eve.publicKey, senderName: MEMBER_NAME, content: 'hello' }],
    });
    app = await startWithIdentity(keys, { servers: [{ id: 'main', name: 'Main', url: chat.url }], activeServerUrl: chat.url });
  });

  after(async () => {
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  const SCOPES = [
    ['the member pane', () => `[data-region="member-list"] [data-member="${eve.publicKey}"]`, MEMBER_NAME],
    ['the channel column', () => '[data-region="server-sidebar"]', CHANNEL_NAME],
    ['the channel group header', () => '[data-region="server-sidebar"]', GROUP_NAME],
    ['the channel header', () => 'header', CHANNEL_NAME],
    ['the message row', () => '[data-sender-name]', MEMBER_NAME],
  ];

  for (const [where, scope, name] of SCOPES) {
    it(`draws the name in ${where} inside an isolating element, unchanged`, async () => {
      const drawn = await waitFor(
        async () => {
          const found = await drawnNames(app.session, scope(), name);
          return found.length > 0 ? found : null;
        },
        { timeoutMs: 20_000, what: `the name in ${where}` },
      );
      for (const element of drawn) assert.deepEqual(element, { tag: 'bdi', unicodeBidi: 'isolate' });
    });
  }
});
