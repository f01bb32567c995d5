// The channel timeline in the real program against the test chat server: a channel of 120
// messages opens on its newest 50 rows, scrolled to the end; paging back renders more rows and
// then asks for the older page, and each time the row at the top of the view stays where it was.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { waitFor } from './lib/webdriver.mjs';

const CHANNEL = 'general';
const LIST = '[data-message-list]';
const START = Date.parse('2024-04-03T08:00:00Z');

/** The list as the page shows it: mounted row ids, scroll position, and the first row in view. */
function listState(session) {
  return session.executeScript(
    `const list = document.querySelector(arguments[0]);
     if (!list) return null;
     const box = list.getBoundingClientRect();
     const rows = [...list.querySelectorAll('[data-message-id]')];
     const top = rows.find((row) => row.getBoundingClientRect().bottom > box.top + 1);
     const topLine = list.querySelector('[data-list-top]');
     return {
       ids: rows.map((row) => Number(row.dataset.messageId)),
       firstElementId: rows.length ? rows[0].id : null,
       scrollTop: list.scrollTop,
       scrollHeight: list.scrollHeight,
       clientHeight: list.clientHeight,
       topId: top ? Number(top.dataset.messageId) : null,
       topOffset: top ? top.getBoundingClientRect().top - box.top : null,
       topLine: topLine ? topLine.textContent : null,
     };`,
    [LIST],
  );
}

/**
 * Where the message of `id` is drawn relative to the list's top edge (null when it is not
 * mounted). The drawn row, not its element: a row's spacing above grows once it is no longer the
 * first rendered row, while the message itself stays in place.
 */
function rowOffset(session, id) {
  return session.executeScript(
    `const list = document.querySelector(arguments[0]);
     const row = list && list.querySelector('[data-message-id="' + arguments[1] + '"] [data-message-row]');
     return row ? row.getBoundingClientRect().top - list.getBoundingClientRect().top : null;`,
    [LIST, id],
  );
}

function scrollListTo(session, top) {
  return session.executeScript(`document.querySelector(arguments[0]).scrollTop = arguments[1];`, [LIST, top]);
}

/** Waits for the list to stop changing for a few frames, then answers its state. */
async function settled(session) {
  let previous = null;
  return waitFor(
    async () => {
      const state = await listState(session);
      const same = previous !== null && JSON.stringify(state) === JSON.stringify(previous);
      previous = state;
      return same ? state : null;
    },
    { timeoutMs: 15_000, intervalMs: 150, what: 'the list to settle' },
  );
}

describe('the channel timeline', () => {
  const keys = makeKeys();
  const ann = makeKeys();
  let server;
  let app;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: {
        members: [
          { publicKey: keys.publicKey, username: 'Robin' },
          { publicKey: ann.publicKey, username: 'Ann' },
        ],
        // Six minutes apart, so every row has its header and 50 rows fill well over 1,200 px
        // beyond the view (fewer would grow the window at the end already).
        messages: Array.from({ length: 120 }, (_, index) => ({
          roomId: CHANNEL,
          senderId: Math.floor(index / 10) % 2 === 0 ? ann.publicKey : keys.publicKey,
          senderName: Math.floor(index / 10) % 2 === 0 ? 'Ann' : 'Robin',
          content: `message number ${index + 1}`,
          timestamp: new Date(START + index * 360_000).toISOString(),
        })),
      },
    }));
  });

  after(() => stopServerSession({ server, app }));

  it('opens on the newest 50 of 120 messages, scrolled to the end', async () => {
    const { session } = app;
    await waitFor(() => session.executeScript(`return !!document.getElementById('message-row-120');`), {
      timeoutMs: 20_000,
      what: 'the newest message row',
    });
    const state = await settled(session);
    assert.equal(state.ids.length, 50);
    assert.equal(state.firstElementId, 'message-row-71');
    assert.deepEqual(state.ids, Array.from({ length: 50 }, (_, index) => 71 + index));
    assert.ok(state.scrollHeight > state.clientHeight, 'the rows fill more than the view');
    assert.ok(state.scrollTop + state.clientHeight >= state.scrollHeight - 1, 'the view is at the end');
    // The first page held 100 of the 120 messages: older history is still there.
    assert.equal(state.topLine, '');
  });

  it('renders 50 more rows at the top, the row at the top of the view held still', async () => {
    const { session } = app;
    await scrollListTo(session, 0);
    const before = await rowOffset(session, 71);
    const state = await waitFor(
      async () => {
        const current = await listState(session);
        return current.ids[0] === 21 ? current : null;
      },
      { timeoutMs: 10_000, what: 'rows 21 to 120' },
    );
    assert.equal(state.ids.length, 100);
    const after = await settled(session);
    assert.ok(after.scrollTop > 0, 'the view moved down with the rows added above');
    assert.ok(Math.abs((await rowOffset(session, 71)) - before) <= 1, `row 71 stayed at ${before}: ${await rowOffset(session, 71)}`);
  });

  it('asks for the older page once every loaded row is rendered, and keeps the top row still again', async () => {
    const { session } = app;
    const cursor = await server.logCursor();
    await scrollListTo(session, 0);
    const before = await rowOffset(session, 21);
    const state = await waitFor(
      async () => {
        const current = await listState(session);
        return current.ids[0] === 1 ? current : null;
      },
      { timeoutMs: 15_000, what: 'the older page' },
    );
    assert.equal(state.ids.length, 120, 'every loaded row is rendered');
    await settled(session);
    assert.ok(Math.abs((await rowOffset(session, 21)) - before) <= 1, `row 21 stayed at ${before}: ${await rowOffset(session, 21)}`);
    const history = (await server.log(cursor)).filter((e) => e.kind === 'http' && e.method === 'GET' && e.path === '/chat-history');
    assert.ok(history.length >= 1, 'an older page was asked for');
  });

  it('ends with the beginning of the conversation once the server has nothing older', async () => {
    const { session } = app;
    await waitFor(
      async () => {
        // A scroll up to the top, as the user makes it: setting the top that the list has already
        // reached moves nothing and tells the page nothing.
        await scrollListTo(session, 100);
        await scrollListTo(session, 0);
        const state = await listState(session);
        return state.topLine === 'This is the beginning of the conversation' ? state : null;
      },
      { timeoutMs: 15_000, intervalMs: 300, what: 'the beginning of the conversation' },
    );
  });
});
