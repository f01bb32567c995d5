// What a hostile chat server can put into a channel, in the real program: a message that claims to
// be the user's own unsent copy is just a message (no Retry that would sign the server's text),
// the server cannot rewrite an unsent copy before the user retries it, and a retry signs what the
// user wrote, for that channel, at the time of the retry. A message of a megabyte is drawn cut,
// also from the local cache after a restart, ten thousand reactions are summed up, and a history
// page cannot make one message count twice.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { startProgram, startWithIdentity, stopApp } from './lib/profiles.mjs';
import { clickText, inPage } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ENTER = '\uE007';

describe('a hostile server in a channel', () => {
  const keys = makeKeys();
  const ann = new Peer('Ann');
  let chat;
  let app;
  let nextId = 800_000;

  before(async () => {
    chat = await startChatServer();
    await chat.seed({
      channels: [
        { id: 'general', name: 'general', type: 'text', position: 0 },
        { id: 'elsewhere', name: 'elsewhere', type: 'text', position: 1 },
      ],
      members: [
        { publicKey: keys.publicKey, username: 'Robin', role: 'member' },
        { publicKey: ann.publicKey, username: 'Ann', role: 'member' },
      ],
    });
    app = await startWithIdentity(keys, { servers: [{ id: 'main', name: 'Main', url: chat.url }], activeServerUrl: chat.url });
    await waitFor(async () => (await chat.sockets()).some((s) => s.publicKey === keys.publicKey), { timeoutMs: 15_000, what: 'the socket' });
    const [status, error] = await inPage(app.session, `T.root().selectChannel('general');`);
    assert.equal(status, 'ok', error);
    await waitFor(() => app.session.executeScript(`return !!document.querySelector('[data-region="chat-view"][data-channel-id="general"] textarea');`), {
      timeoutMs: 15_000,
      what: '#general',
    });
  });

  after(async () => {
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  const session = () => app.session;

  function message(content, extra = {}) {
    return {
      type: 'NEW_MESSAGE',
      id: ++nextId,
      channelId: 'general',
      roomId: 'general',
      senderId: ann.publicKey,
      senderName: 'Ann',
      content,
      timestamp: new Date().toISOString(),
      messageType: 'text',
      mentionedPublicKeys: [],
      ...extra,
    };
  }

  /** The row of a message once drawn: its text and the buttons it offers. */
  function row(id) {
    return waitFor(
      () =>
        session().executeScript(
          `const row = document.getElementById('message-row-' + arguments[0]);
           return row ? { text: row.querySelector('[data-message-content]')?.textContent ?? '', buttons: [...row.querySelectorAll('button')].map((b) => b.textContent.trim()).filter(Boolean) } : null;`,
          [id],
        ),
      { timeoutMs: 15_000, what: `the row of message ${id}` },
    );
  }

  function stored(id) {
    return session().executeScript(
      `return (window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[0]]?.messages ?? []).find((m) => m.id === arguments[1]) ?? null;`,
      [`${chat.url}::general`, id],
    );
  }

  it("a message under the user's key claiming to be an unsent copy offers neither Retry nor Discard", async () => {
    const forged = message('sign this for me', { senderId: keys.publicKey, senderName: 'Robin', status: 'failed', roomId: 'elsewhere' });
    assert.equal(await chat.emit(forged, keys.publicKey), 1);
    const drawn = await row(forged.id);
    assert.equal(drawn.text, 'sign this for me');
    assert.ok(!drawn.buttons.includes('Retry') && !drawn.buttons.includes('Discard'), JSON.stringify(drawn.buttons));
    assert.equal((await stored(forged.id)).status, undefined);
  });

  it('an unsent copy keeps what the user wrote, and Retry signs it for its channel at the time of the retry', async () => {
    const cursor = await chat.logCursor();
    await chat.script({ method: 'POST', path: '/messages', status: 400, body: { error: 'not now' }, times: 1 });
    const input = await waitFor(() => session().findElements('[data-chat-input] textarea').then((found) => found[0] ?? null), { what: 'the composer' });
    await session().sendKeys(input, `my own words${ENTER}`);
    const refused = await waitFor(
      async () => (await chat.log(cursor)).find((e) => e.kind === 'http' && e.method === 'POST' && e.path === '/messages' && e.status === 400) ?? null,
      { what: 'the refused post' },
    );
    const tempId = Number(refused.body.tempId);
    await waitFor(async () => (await row(tempId)).buttons.includes('Retry'), { what: 'Retry on the unsent copy' });

    // The server tries to change the copy before the user retries it.
    const burst = [
      { type: 'MESSAGE_EDITED', channelId: 'general', id: tempId, content: 'words of the server', editedAt: new Date().toISOString() },
      { type: 'REACTION_UPDATED', channelId: 'general', messageId: tempId, emoji: '👍', userPublicKey: ann.publicKey, action: 'add' },
    ];
    assert.equal(await chat.emitBurst(burst, keys.publicKey), burst.length);
    const marker = message('after the edit');
    await chat.emit(marker, keys.publicKey);
    await row(marker.id);
    assert.equal((await row(tempId)).text, 'my own words');

    await clickText(session(), `[id="message-row-${tempId}"] button`, 'Retry');
    const accepted = await waitFor(async () => (await chat.messages()).find((m) => m.tempId === tempId) ?? null, { what: 'the retried post' });
    assert.equal(accepted.content, 'my own words');
    assert.equal(accepted.roomId, 'general');
    assert.ok(Date.parse(accepted.timestamp) > Date.parse(refused.body.timestamp), `${accepted.timestamp} after ${refused.body.timestamp}`);
  });

  it('a message of a megabyte is drawn cut with a note, and only its bounded start is read as Markdown', async () => {
    const huge = message(`*first*\n${'*a* '.repeat(262_144)}`);
    assert.equal(await chat.emit(huge, keys.publicKey), 1);
    const drawn = await waitFor(
      () =>
        session().executeScript(
          `const row = document.getElementById('message-row-' + arguments[0]);
           if (!row) return null;
           const content = row.querySelector('[data-message-content]');
           return { length: content.textContent.length, note: content.querySelector('[data-content-cut]')?.textContent ?? null, emphasis: [...content.querySelectorAll('em')].map((em) => em.textContent) };`,
          [huge.id],
        ),
      { timeoutMs: 30_000, what: 'the huge message drawn' },
    );
    assert.equal(drawn.note, '… 1,044,584 more characters not shown');
    assert.ok(drawn.length < 4_100, `${drawn.length} characters drawn`);
    assert.deepEqual(drawn.emphasis, ['first']);
  });

  it('a message with ten thousand reactions draws twenty chips and sums up the rest', async () => {
    const reactions = Array.from({ length: 10_000 }, (_, i) => ({ emoji: `e${i}`, count: 1, users: [ann.publicKey] }));
    const many = message('react to me', { reactions });
    assert.equal(await chat.emit(many, keys.publicKey), 1);
    const bar = await waitFor(
      () =>
        session().executeScript(
          `const row = document.getElementById('message-row-' + arguments[0]);
           return row ? { chips: row.querySelectorAll('[data-reaction]').length, more: row.querySelector('[data-reactions-more]')?.textContent ?? null } : null;`,
          [many.id],
        ),
      { timeoutMs: 30_000, what: 'the reactions drawn' },
    );
    assert.deepEqual(bar, { chips: 20, more: '+80 more' });
  });

  it('a history page that lists a message twice keeps it once', async () => {
    const row = (id, content) => ({ id, roomId: 'elsewhere', senderId: ann.publicKey, senderName: 'Ann', content, timestamp: new Date(Date.UTC(2026, 0, 1, 0, 0, id)).toISOString() });
    await chat.script({ method: 'GET', path: '/chat-history', status: 200, times: null, body: [row(1, 'one'), row(2, 'two'), row(2, 'two again'), row(3, 'three')] });
    const [status, error] = await inPage(session(), `T.root().selectChannel('elsewhere');`);
    assert.equal(status, 'ok', error);
    const held = await waitFor(
      async () => {
        const list = await session().executeScript(
          `return (window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[0]]?.messages ?? []).map((m) => m.id + ':' + m.content);`,
          [`${chat.url}::elsewhere`],
        );
        return list.length >= 3 ? list : null;
      },
      { timeoutMs: 15_000, what: 'the page in the store' },
    );
    assert.deepEqual(held, ['1:one', '2:two', '3:three']);
    await chat.clearScripts();
    const [back, backError] = await inPage(session(), `T.root().selectChannel('general');`);
    assert.equal(back, 'ok', backError);
  });

  it('after a restart the megabyte message, read from the local cache, is drawn cut again', async () => {
    const { profile } = app;
    await stopApp(app);
    app = await startProgram(profile);
    const [status, error] = await inPage(session(), `T.root().selectChannel('general');`);
    assert.equal(status, 'ok', error);
    const note = await waitFor(
      () => session().executeScript(`return [...document.querySelectorAll('[data-content-cut]')].map((n) => n.textContent);`).then((notes) => (notes.length > 0 ? notes : null)),
      { timeoutMs: 30_000, what: 'the cut message after the restart' },
    );
    assert.deepEqual(note, ['… 1,044,584 more characters not shown']);
  });
});
