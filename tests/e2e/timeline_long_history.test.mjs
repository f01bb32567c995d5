// A long channel in the real program against the test chat server: paging back through all of its
// 1,000 messages and returning to the newest leaves the page holding only the newest stretch, and
// paging back again brings the older pages in from the server once more, down to the beginning.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { waitFor } from './lib/webdriver.mjs';

const CHANNEL = 'general';
const COUNT = 1_000;
const LIST = '[data-message-list]';
const BEGINNING = 'This is the beginning of the conversation';
const START = Date.parse('2024-04-03T08:00:00Z');

/** The list and what the page holds of the channel. */
function state(session, key) {
  return session.executeScript(
    `const list = document.querySelector(arguments[0]);
     const held = window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[1]]?.messages ?? [];
     const rows = list ? [...list.querySelectorAll('[data-message-id]')].map((row) => Number(row.dataset.messageId)) : [];
     const topLine = list && list.querySelector('[data-list-top]');
     return {
       held: held.length,
       oldest: held.length ? held[0].content : null,
       newest: held.length ? held[held.length - 1].content : null,
       rows,
       atEnd: !!list && list.scrollTop + list.clientHeight >= list.scrollHeight - 2,
       topLine: topLine ? topLine.textContent : null,
     };`,
    [LIST, key],
  );
}

/** Scrolls to the top again and again (each time renders more rows or brings an older page) until the beginning shows. */
function pageBackToTheBeginning(session, key) {
  return waitFor(
    async () => {
      await session.executeScript(
        `const list = document.querySelector(arguments[0]);
         // At the top already, moving there raises no scroll event.
         if (list.scrollTop === 0) list.scrollTop = 1;
         requestAnimationFrame(() => { list.scrollTop = 0; });`,
        [LIST],
      );
      const now = await state(session, key);
      return now.topLine === BEGINNING ? now : null;
    },
    { timeoutMs: 120_000, intervalMs: 100, what: 'the beginning of the conversation' },
  );
}

function returnToTheNewest(session, key) {
  return waitFor(
    async () => {
      await session.executeScript(`const list = document.querySelector(arguments[0]); list.scrollTop = list.scrollHeight;`, [LIST]);
      const now = await state(session, key);
      return now.atEnd && now.held < COUNT && now.rows.length > 0 ? now : null;
    },
    { timeoutMs: 30_000, intervalMs: 150, what: 'the newest messages, the older ones let go' },
  );
}

describe('a long channel paged back and returned to the newest', () => {
  const keys = makeKeys();
  let server;
  let app;
  let key;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: {
        members: [{ publicKey: keys.publicKey, username: 'Robin' }],
        messages: Array.from({ length: COUNT }, (_, index) => ({
          roomId: CHANNEL,
          senderId: keys.publicKey,
          senderName: 'Robin',
          content: `message number ${index + 1}`,
          timestamp: new Date(START + index * 60_000).toISOString(),
        })),
      },
    }));
    key = `${server.url}::${CHANNEL}`;
    await waitFor(async () => (await state(app.session, key)).rows.length > 0, { timeoutMs: 20_000, what: 'the first rows' });
  });

  after(() => stopServerSession({ server, app }));

  it('holds every message once paged back to the beginning', async () => {
    const top = await pageBackToTheBeginning(app.session, key);
    assert.equal(top.held, COUNT);
    assert.equal(top.oldest, 'message number 1');
  });

  it('back at the newest, holds only a bounded stretch of the newest messages', async () => {
    const back = await returnToTheNewest(app.session, key);
    assert.ok(back.held <= 300, `${back.held} messages held`);
    assert.equal(back.newest, `message number ${COUNT}`);
    assert.ok(back.rows.length <= back.held);
    assert.equal(back.topLine, '', 'older history is still to come');
  });

  it('pages the older messages in again from the server, down to the beginning', async () => {
    const cursor = await server.logCursor();
    const top = await pageBackToTheBeginning(app.session, key);
    assert.equal(top.held, COUNT);
    assert.equal(top.oldest, 'message number 1');
    const pages = (await server.log(cursor)).filter((e) => e.kind === 'http' && e.method === 'GET' && e.path === '/chat-history');
    assert.ok(pages.length >= 7, `${pages.length} older pages asked for`);
  });
});
