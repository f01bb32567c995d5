// Direct messages in the real program against the test chat server, with two friends played by
// the test: what the program seals the friend opens, what the friend seals the program shows,
// and what a relay may slip in (another pair's message, a replay, a forged signature) changes
// nothing. The relay never sees a request for what a message shows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from './lib/chatServer.mjs';
import { dmRequest, dmSignatureHolds, openDm, sealDm, sendDm } from './lib/directMessages.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { inPage, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ENTER = '\uE007';
const CONVERSATION = '[data-region="direct-message-view"]';

describe('direct messages', () => {
  const keys = makeKeys();
  const bea = new Peer('Bea');
  const cal = new Peer('Cal');
  const mallory = new Peer('Mallory');
  let chat;
  let app;

  before(async () => {
    chat = await startChatServer({ demo: true });
    for (const peer of [bea, cal, mallory]) {
      const joined = await peer.join(chat.url);
      assert.equal(joined.body?.status, 'active', JSON.stringify(joined));
      await peer.listen(chat.url);
    }
    await chat.seed({
      members: [{ publicKey: keys.publicKey, username: 'Robin', encryptionPublicKey: keys.encryptionPublicKey }],
      friends: [
        { a: keys.publicKey, b: bea.publicKey },
        { a: keys.publicKey, b: cal.publicKey },
      ],
    });
    // No server is active: the window opens in the direct-message mode.
    app = await startWithIdentity(keys, { servers: [{ id: 'chat', name: 'Chat', url: chat.url }] });
    await waitFor(async () => (await chat.sockets()).some((s) => s.publicKey === keys.publicKey), {
      timeoutMs: 15_000,
      what: "the program's socket to the relay",
    });
  });

  after(async () => {
    for (const peer of [bea, cal, mallory]) peer.close();
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  const session = () => app.session;

  function store(expression) {
    return session().executeScript(`const s = window.__VOSTRAL_TEST__.useAppStore.getState(); return ${expression};`);
  }

  function conversation(peer) {
    return store(`(s.dmCache[${JSON.stringify(peer.publicKey)}]?.messages ?? []).map((m) => m.content)`);
  }

  async function openConversation(peer) {
    const row = await waitFor(
      () => session().findElements(`[data-friend-key="${peer.publicKey}"]`).then((found) => found[0] ?? null),
      { timeoutMs: 15_000, what: `the row of ${peer.username}` },
    );
    await session().click(row);
    return waitFor(
      () => session().findElements(`input[placeholder="Message @${peer.username}"]`).then((found) => found[0] ?? null),
      { what: `the send box of ${peer.username}` },
    );
  }

  function boxValue() {
    return session().executeScript(`return document.querySelector('[data-send-box-state="ready"] input').value;`);
  }

  async function untilShown(peer, text) {
    return waitFor(async () => ((await conversation(peer)).includes(text) ? conversation(peer) : null), {
      timeoutMs: 10_000,
      what: `"${text}" in the conversation with ${peer.username}`,
    });
  }

  it('a conversation both ways: the friend opens what the program sealed, the program shows what the friend sealed', async () => {
    const box = await openConversation(bea);
    // Typed through the keyboard: characters outside the basic plane do not type here.
    const text = 'Hello Bea — über sicher, 5 €';
    await session().sendKeys(box, text + ENTER);
    const stored = await waitFor(
      async () => (await chat.state()).directMessages?.find((m) => m.senderId === keys.publicKey) ?? null,
      { what: 'the message at the relay' },
    );
    assert.equal(stored.recipientId, bea.publicKey);
    assert.match(stored.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.ok(dmSignatureHolds(stored), 'the signature covers "dm:" + recipient + timestamp + envelope');
    assert.equal(openDm(bea.keys.encryptionSecret, keys.encryptionPublicKey, stored.content), text);
    assert.ok(!stored.content.includes('Hello'), 'the relay holds only the envelope');
    await waitFor(() => bea.events.some((e) => e.message.type === 'DIRECT_MESSAGE' && e.message.id === stored.id), {
      what: "the relay's copy at the friend",
    });
    assert.equal(await boxValue(), '');
    assert.deepEqual(await untilShown(bea, text), [text], 'shown once, answer and relay copy together');

    await sendDm(bea, chat.url, keys, 'Hi Robin, got it');
    await waitForText(session(), 'Hi Robin, got it');
    assert.deepEqual(await conversation(bea), [text, 'Hi Robin, got it']);
  });

  it("another pair's message, a replay, a forged signature and a stranger's message change nothing", async () => {
    const before = await conversation(bea);
    const unreadBefore = await store('s.dmUnread');
    const held = (await chat.state()).directMessages.find((m) => m.senderId === bea.publicKey);
    const forged = dmRequest(bea, keys, 'forged words');
    const events = [
      // Signed by Bea, but for Cal.
      { id: 9001, ...dmRequest(bea, cal.keys, 'secret for Cal') },
      // Bea's earlier message again, under a new id.
      { ...held, id: 9002 },
      // A signature that does not cover the time shown.
      { id: 9003, ...forged, timestamp: new Date(Date.parse(forged.timestamp) + 1).toISOString() },
      // Someone who is not a friend.
      { id: 9004, ...dmRequest(mallory, keys, 'from a stranger') },
    ];
    for (const event of events) assert.equal(await chat.emit({ type: 'DIRECT_MESSAGE', ...event }, keys.publicKey), 1);
    // Whatever came before it has been handled once this one is shown.
    await sendDm(bea, chat.url, keys, 'marker');
    await untilShown(bea, 'marker');
    assert.deepEqual(await conversation(bea), [...before, 'marker']);
    assert.deepEqual(await conversation(cal), []);
    assert.deepEqual(await conversation(mallory), []);
    assert.deepEqual(await store('s.dmUnread'), unreadBefore);
    const page = await session().executeScript('return document.body.innerText;');
    for (const hidden of ['secret for Cal', 'forged words', 'from a stranger']) assert.ok(!page.includes(hidden), hidden);
  });

  it('a signed message that cannot be opened shows "[Unable to decrypt message]"', async () => {
    // Sealed for Cal's key: it verifies as Bea's, but the program's key does not open it.
    await sendDm(bea, chat.url, keys, '', { envelope: sealDm(bea.keys.encryptionSecret, cal.keys.encryptionPublicKey, 'not yours') });
    await waitForText(session(), '[Unable to decrypt message]');
  });

  it('a draft stays with its friend', async () => {
    const box = await openConversation(bea);
    await session().sendKeys(box, 'draft for Bea');
    await openConversation(cal);
    assert.equal(await boxValue(), '');
    const calBox = await openConversation(cal);
    await session().sendKeys(calBox, ENTER);
    await sleep(300);
    assert.deepEqual(await conversation(cal), [], 'nothing was sent to Cal');
    await openConversation(bea);
    assert.equal(await boxValue(), 'draft for Bea');
  });

  it('a message with pictures and a video link loads nothing through the relay', async () => {
    await openConversation(bea);
    const cursor = await chat.logCursor();
    const text = 'look https://pics.test/cat.png ![x](HTTPS://pics.test/x.png) https://www.youtube.com/watch?v=dQw4w9WgXcQ';
    await sendDm(bea, chat.url, keys, text);
    await waitFor(() => session().findElements(`${CONVERSATION} [data-link-url="https://pics.test/cat.png"]`).then((f) => f[0] ?? null), {
      what: 'the picture shown as a link',
    });
    await sleep(1500);
    // The message's pictures; the rows' avatars are no part of what the message names.
    const images = await session().executeScript(`return document.querySelectorAll(arguments[0]).length;`, [`${CONVERSATION} [data-message-content] img`]);
    assert.equal(images, 0);
    const media = (await chat.log(cursor)).filter(
      (e) => e.kind === 'http' && /^\/(proxy-image|uploads|youtube|spotify|emojis)/.test(e.path),
    );
    assert.deepEqual(media, []);
  });

  it('draws the conversation in the message list of the channels: avatars, message times and its beginning', async () => {
    // Opened afresh: older history is assumed until the relay says there is none.
    await openConversation(cal);
    const cursor = await chat.logCursor();
    await openConversation(bea);
    const drawn = await waitFor(
      () =>
        session().executeScript(
          `const list = document.querySelector(arguments[0] + ' [data-message-list]');
           if (!list || !list.querySelector('[data-message-id]')) return null;
           const headed = [...list.querySelectorAll('[data-message-id][data-header]')];
           return {
             headed: headed.length,
             avatars: headed.filter((row) => row.querySelector('img[data-sender-avatar]')).length,
             names: headed.map((row) => row.querySelector('[data-sender-name]').textContent),
             times: headed.map((row) => row.querySelector('[data-message-time]').textContent),
           };`,
          [CONVERSATION],
        ),
      { what: 'the conversation in the message list' },
    );
    assert.ok(drawn.headed >= 2, JSON.stringify(drawn));
    assert.equal(drawn.avatars, drawn.headed, 'every row with a header has its avatar');
    assert.ok(drawn.names.includes('Bea') && drawn.names.includes('Robin'), JSON.stringify(drawn.names));
    // Written today: the time of day only, no date.
    for (const time of drawn.times) assert.match(time, /^\d\d:\d\d( [AP]M)?$/, time);

    // At the top the list asks the relay for older messages; there are none.
    await session().executeScript(
      `const list = document.querySelector(arguments[0] + ' [data-message-list]'); list.scrollTop = 0; list.dispatchEvent(new Event('scroll'));`,
      [CONVERSATION],
    );
    await waitFor(
      () =>
        session().executeScript(
          `const top = document.querySelector(arguments[0] + ' [data-list-top]'); return top ? top.textContent : null;`,
          [CONVERSATION],
        ).then((text) => text === 'This is the beginning of the conversation'),
      { what: 'the beginning of the conversation' },
    );
    const older = (await chat.log(cursor)).filter(
      (e) => e.kind === 'http' && e.method === 'GET' && e.path === '/relay/dm-history' && e.query.before,
    );
    assert.equal(older.length, 1, 'one request for older messages');
  });

  it('a message for another conversation is counted; opening it marks it read on the relay', async () => {
    await openConversation(bea);
    await sendDm(cal, chat.url, keys, 'psst');
    const badge = await waitFor(
      () =>
        session().executeScript(
          `const row = document.querySelector(arguments[0]); const b = row && row.querySelector('[data-unread-badge]'); return b ? b.textContent : null;`,
          [`[data-friend-key="${cal.publicKey}"]`],
        ),
      { what: "Cal's unread badge" },
    );
    assert.equal(badge, '1');
    await openConversation(cal);
    await waitFor(async () => (await store(`s.dmUnread[${JSON.stringify(cal.publicKey)}]`)) === 0, { what: 'the count cleared' });
    const [status, readState] = await inPage(session(), 'return T.session.fetchDmReadState(args[0]);', [chat.url]);
    assert.equal(status, 'ok', readState);
    assert.equal(readState[cal.publicKey]?.unreadCount ?? 0, 0);
  });
});
