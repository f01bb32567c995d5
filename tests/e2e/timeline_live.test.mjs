// The channel timeline kept live in the real program against the test chat server, with a second
// member (Ann) played by the test over HTTP and her own socket: her messages, edits, reactions and
// deletions appear in the open channel; the user's own edit, reaction and deletion through a
// row's toolbar reach the server and Ann; a reply preview jumps back to a message far in the past
// and "Jump to Present" returns; Ann's typing shows under the list; and a message written while
// the server cannot be reached is delivered exactly once after it can again.
import assert from 'node:assert/strict';
import { createPrivateKey, sign } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { inPage } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const CHANNEL = 'general';
const START = Date.parse('2024-04-03T08:00:00Z');
const THUMBS_UP = '\u{1F44D}';
const FIRE = '\u{1F525}';

function signText(pkcs8, text) {
  const key = createPrivateKey({ key: Buffer.from(pkcs8), format: 'der', type: 'pkcs8' });
  return sign(null, Buffer.from(text, 'utf8'), key).toString('base64url');
}

/** Ann posts to the channel the way a client does: signed over room, time and text. */
async function postAs(peer, url, content, { replyToId } = {}) {
  const timestamp = new Date().toISOString();
  const body = {
    roomId: CHANNEL,
    content,
    timestamp,
    userId: peer.publicKey,
    senderName: peer.username,
    signature: signText(peer.keys.pkcs8, `${CHANNEL}:${timestamp}:${content}`),
  };
  if (replyToId !== undefined) body.replyToId = replyToId;
  const answer = await peer.request(url, 'POST', '/messages', body);
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return answer.body;
}

/** What the page shows of one message (null when its row is not mounted). */
function rowInfo(session, id) {
  return session.executeScript(
    `const outer = document.getElementById('message-row-' + arguments[0]);
     if (!outer) return null;
     const row = outer.querySelector('[data-message-row]');
     return {
       text: outer.textContent,
       status: outer.dataset.messageStatus ?? null,
       look: row ? row.dataset.look : null,
       deleted: !!outer.querySelector('[data-deleted-message]'),
       reactions: [...outer.querySelectorAll('[data-reaction]')].map((chip) => [chip.dataset.reaction, chip.textContent]),
       replyPreview: !!outer.querySelector('[data-reply-preview]'),
     };`,
    [id],
  );
}

function waitForRow(session, id, test, what) {
  return waitFor(
    async () => {
      const info = await rowInfo(session, id);
      return info && test(info) ? info : null;
    },
    { timeoutMs: 15_000, intervalMs: 150, what },
  );
}

/** The ids of the mounted rows, and the line under the list. */
function listView(session) {
  return session.executeScript(
    `const list = document.querySelector('[data-message-list]');
     const rows = list ? [...list.querySelectorAll('[data-message-id]')].map((r) => Number(r.dataset.messageId)) : [];
     const bar = document.querySelector('[data-history-bar]');
     const typing = document.querySelector('[data-typing-line]');
     return {
       ids: rows,
       atEnd: !!list && list.scrollTop + list.clientHeight >= list.scrollHeight - 2,
       historyBar: bar ? bar.textContent : null,
       typing: typing ? typing.textContent : null,
     };`,
  );
}

/** Puts the pointer over a row, the way the toolbar is brought up. */
function hoverRow(session, id) {
  return session.executeScript(
    `const row = document.querySelector('#message-row-' + arguments[0] + ' [data-message-row]');
     row.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }));`,
    [id],
  );
}

/** Clicks a toolbar button of a hovered row, once it is there. */
async function pressToolbar(session, id, label) {
  const css = `#message-row-${id} [data-message-toolbar] [aria-label="${label}"]`;
  const element = await waitFor(
    async () => {
      await hoverRow(session, id);
      const found = await session.findElements(css);
      return found.length ? found[0] : null;
    },
    { timeoutMs: 10_000, what: `the ${label} button of row ${id}` },
  );
  await session.click(element);
}

function shift(session, down) {
  return session.executeScript(
    `window.dispatchEvent(new KeyboardEvent(arguments[0] ? 'keydown' : 'keyup', { key: 'Shift', shiftKey: arguments[0], bubbles: true }));`,
    [down],
  );
}

async function serverMessage(peer, url, id) {
  const { status, body } = await peer.request(url, 'GET', `/chat-history?channel=${CHANNEL}`);
  assert.equal(status, 200);
  return body.find((m) => m.id === id) ?? null;
}

function eventsOf(peer, type) {
  return peer.events.map((e) => e.message).filter((m) => m.type === type);
}

describe('the live channel timeline', () => {
  const keys = makeKeys();
  const ann = new Peer('Ann');
  let server;
  let app;
  let annMessageId;

  before(async () => {
    server = await startChatServer({ demo: true });
    await server.seed({
      members: [
        { publicKey: keys.publicKey, username: 'Robin' },
        { publicKey: ann.publicKey, username: 'Ann' },
      ],
      // Blocks of ten by each member, six minutes apart; 511 to 520 are the user's own. The first
      // ones lie beyond the newest page and three older pages, where a jump enters history mode.
      messages: Array.from({ length: 520 }, (_, index) => ({
        roomId: CHANNEL,
        senderId: Math.floor(index / 10) % 2 === 0 ? ann.publicKey : keys.publicKey,
        senderName: Math.floor(index / 10) % 2 === 0 ? 'Ann' : 'Robin',
        content: `message number ${index + 1}`,
        timestamp: new Date(START + index * 360_000).toISOString(),
      })),
    });
    await ann.listen(server.url);
    app = await startWithIdentity(keys, {
      servers: [{ id: 'main', name: 'Main', url: server.url }],
      activeServerUrl: server.url,
    });
    await waitForRow(app.session, 520, () => true, 'the newest message row');
    // Her messages reach the program over its socket: it must be there before she writes.
    await waitFor(async () => (await server.sockets()).some((s) => s.publicKey === keys.publicKey), {
      what: "the program's socket",
    });
  });

  after(async () => {
    ann.close();
    if (app) await stopApp(app);
    if (server) await server.stop();
    clearCredential('identity');
  });

  it("shows another member's new message at the end of the open channel", async () => {
    const { session } = app;
    const posted = await postAs(ann, server.url, 'hello from Ann, live');
    annMessageId = posted.id;
    const info = await waitForRow(session, annMessageId, (r) => r.text.includes('hello from Ann, live'), 'her message');
    assert.ok(info.text.includes('Ann'), info.text);
    const view = await waitFor(
      async () => {
        const current = await listView(session);
        return current.atEnd && current.ids.at(-1) === annMessageId ? current : null;
      },
      { timeoutMs: 10_000, what: 'the list to follow the new message' },
    );
    assert.equal(view.ids.filter((id) => id === annMessageId).length, 1, 'one row for it');
  });

  it('follows her edit, her reaction and her deletion', async () => {
    const { session } = app;
    const edited = await ann.request(server.url, 'PATCH', `/messages/${annMessageId}`, { content: 'hello again, edited' });
    assert.equal(edited.status, 200, JSON.stringify(edited.body));
    await waitForRow(session, annMessageId, (r) => r.text.includes('hello again, edited') && !r.text.includes('hello from Ann'), 'her edit');

    const reacted = await ann.request(server.url, 'POST', `/messages/520/react`, { emoji: FIRE });
    assert.equal(reacted.status, 200, JSON.stringify(reacted.body));
    const withChip = await waitForRow(session, 520, (r) => r.reactions.length > 0, 'her reaction on row 520');
    assert.deepEqual(withChip.reactions.map(([emoji]) => emoji), [FIRE]);
    assert.match(withChip.reactions[0][1], /1/);

    const deleted = await ann.request(server.url, 'DELETE', `/messages/${annMessageId}`);
    assert.equal(deleted.status, 200, JSON.stringify(deleted.body));
    await waitFor(
      async () => {
        const info = await rowInfo(session, annMessageId);
        return info === null || (info.deleted && !info.text.includes('hello again')) ? true : null;
      },
      { timeoutMs: 15_000, what: 'her message to be gone' },
    );
  });

  it("edits the user's own message in place through the row's toolbar", async () => {
    const { session } = app;
    const cursor = ann.events.length;
    await pressToolbar(session, 519, 'Edit');
    const area = await waitFor(
      async () => {
        const found = await session.findElements('#message-row-519 textarea');
        return found.length ? found[0] : null;
      },
      { what: 'the inline editor' },
    );
    await session.executeScript(
      `const area = document.querySelector('#message-row-519 textarea');
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, 'number 519, changed by me');
       area.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await session.sendKeys(area, '\uE007');
    await waitForRow(session, 519, (r) => r.text.includes('number 519, changed by me'), 'the edited row');
    await waitFor(async () => (await session.findElements('#message-row-519 textarea')).length === 0, { what: 'the editor to close' });
    assert.equal((await serverMessage(ann, server.url, 519)).content, 'number 519, changed by me');
    await waitFor(() => ann.events.slice(cursor).some((e) => e.message.type === 'MESSAGE_EDITED' && e.message.id === 519), {
      what: 'Ann to hear of the edit',
    });
  });

  it("reacts and takes the reaction back through the toolbar and the chip", async () => {
    const { session } = app;
    await pressToolbar(session, 518, 'Add reaction');
    const choice = await waitFor(
      async () => {
        const found = await session.findElements(`[data-reaction-picker] [aria-label="${THUMBS_UP}"]`);
        return found.length ? found[0] : null;
      },
      { what: 'the reaction picker' },
    );
    await session.click(choice);
    const info = await waitForRow(session, 518, (r) => r.reactions.length === 1, 'the reaction chip');
    assert.equal(info.reactions[0][0], THUMBS_UP);
    const stored = await serverMessage(ann, server.url, 518);
    assert.deepEqual(stored.reactions.map((r) => [r.emoji, r.users]), [[THUMBS_UP, [keys.publicKey]]]);

    // Pressing the chip again takes it back.
    const [chip] = await session.findElements(`#message-row-518 [data-reaction="${THUMBS_UP}"]`);
    await session.click(chip);
    await waitForRow(session, 518, (r) => r.reactions.length === 0, 'the chip to go');
    assert.deepEqual((await serverMessage(ann, server.url, 518)).reactions, []);
  });

  it("deletes the user's own message through the toolbar while Shift is held", async () => {
    const { session } = app;
    const cursor = ann.events.length;
    await hoverRow(session, 517);
    const before = await session.findElements('#message-row-517 [data-message-toolbar] [aria-label="Delete"]');
    assert.equal(before.length, 0, 'no delete button without Shift');
    await shift(session, true);
    try {
      await pressToolbar(session, 517, 'Delete');
    } finally {
      await shift(session, false);
    }
    await waitFor(
      async () => {
        const info = await rowInfo(session, 517);
        return info === null || (info.deleted && !info.text.includes('message number 517')) ? true : null;
      },
      { timeoutMs: 15_000, what: 'row 517 to be gone' },
    );
    assert.equal(await serverMessage(ann, server.url, 517).then((m) => m === null || m.deletedAt !== null || m.deleted === true), true);
    await waitFor(() => ann.events.slice(cursor).some((e) => e.message.type === 'MESSAGE_DELETED' && e.message.id === 517), {
      what: 'Ann to hear of the deletion',
    });
  });

  it('marks the row being replied to', async () => {
    const { session } = app;
    await pressToolbar(session, 516, 'Reply');
    await waitForRow(session, 516, (r) => r.look === 'reply-target', 'the reply mark');
  });

  it('jumps from a reply preview to a message far back, then returns with Jump to Present', async () => {
    const { session } = app;
    const reply = await postAs(ann, server.url, 'answering the fifth one', { replyToId: 5 });
    await waitForRow(session, reply.id, (r) => r.replyPreview, 'the reply row with its preview');
    assert.equal(await rowInfo(session, 5), null, 'message 5 is not loaded yet');

    const [preview] = await session.findElements(`#message-row-${reply.id} [data-reply-preview]`);
    await session.click(preview);
    const target = await waitForRow(session, 5, (r) => r.look === 'highlighted', 'message 5, highlighted');
    assert.ok(target.text.includes('message number 5'), target.text);
    const inHistory = await waitFor(
      async () => {
        const view = await listView(session);
        return view.historyBar !== null ? view : null;
      },
      { what: 'the history bar' },
    );
    assert.ok(inHistory.historyBar.includes('Jump to Present'), inHistory.historyBar);
    assert.ok(!inHistory.ids.includes(reply.id), 'the present is not shown meanwhile');
    // The list brings the jumped-to message into view once its rows are laid out.
    await waitFor(
      () =>
        session.executeScript(
          `const list = document.querySelector('[data-message-list]').getBoundingClientRect();
           const row = document.getElementById('message-row-5').getBoundingClientRect();
           return row.bottom > list.top && row.top < list.bottom;`,
        ),
      { what: 'message 5 in view' },
    );

    // A message that arrives meanwhile is counted, not shown.
    const later = await postAs(ann, server.url, 'while you were away');
    await waitFor(
      async () => ((await listView(session)).historyBar ?? '').includes('1 New Message') || null,
      { what: 'the count of new messages' },
    );
    assert.equal(await rowInfo(session, later.id), null);

    const [jump] = await session.findElements('[data-history-bar] button');
    await session.click(jump);
    const present = await waitFor(
      async () => {
        const view = await listView(session);
        return view.historyBar === null && view.ids.includes(later.id) ? view : null;
      },
      { timeoutMs: 15_000, what: 'the present again' },
    );
    assert.ok(present.ids.includes(reply.id));
    assert.ok(!present.ids.includes(5));
  });

  it("shows who is typing under the list, and lets it go when they stop", async () => {
    const { session } = app;
    const socket = ann.sockets.get(server.url);
    const typed = await waitFor(
      async () => {
        socket.send(JSON.stringify({ type: 'TYPING', channelId: CHANNEL, username: 'Ann' }));
        return (await listView(session)).typing;
      },
      { timeoutMs: 10_000, intervalMs: 400, what: 'the typing line' },
    );
    assert.equal(typed, 'Ann is typing...');
    await waitFor(async () => (await listView(session)).typing === null, { timeoutMs: 15_000, what: 'the typing line to go' });
  });

  it('delivers a message written while the server could not be reached once, after it can again', async () => {
    const { session } = app;
    const before = (await server.messages()).length;
    // To the program the server is gone: every connection is cut and the socket is refused.
    await server.script({ method: '*', path: '/*', drop: 'before' });
    await server.refuseSockets(true, keys.publicKey);
    await server.closeSockets({ code: 1012, publicKey: keys.publicKey });
    const [status, tempId] = await inPage(
      session,
      'return T.messages.sendChannelMessage(T.identity().identity, args[0], args[1], args[2]);',
      [server.url, CHANNEL, 'written while the server was away'],
    );
    assert.equal(status, 'ok', tempId);
    const failed = await waitForRow(session, tempId, (r) => r.status === 'failed', 'the failed copy');
    assert.ok(failed.text.includes('written while the server was away'));

    await server.clearScripts();
    await server.refuseSockets(false, keys.publicKey);
    // The window coming back online is one of the moments the outbox is tried again.
    await session.executeScript(`window.dispatchEvent(new Event('online'));`);
    const delivered = await waitFor(
      async () => {
        const list = (await server.messages()).slice(before);
        return list.length > 0 ? list : null;
      },
      { timeoutMs: 40_000, intervalMs: 250, what: 'the message at the server' },
    );
    assert.deepEqual(delivered.map((m) => [m.content, m.tempId, m.roomId]), [['written while the server was away', tempId, CHANNEL]]);
    const serverId = delivered[0].id;
    await waitForRow(session, serverId, (r) => r.status !== 'failed' && r.status !== 'pending', 'the confirmed row');
    await sleep(1_500);
    assert.equal((await server.messages()).length, before + 1, 'delivered once');
    const view = await listView(session);
    assert.equal(view.ids.filter((id) => id === serverId || id === tempId).length, 1, 'one row for it');
  });
});
