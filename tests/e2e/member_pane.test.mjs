// The member pane of a server with many members (the demo server's and 400 more) in the real program: only the rows in view (and a
// few beyond) are in the page, they sit where the pane's arithmetic puts them (evenly, without
// overlap, the list's height matching its rows), and scrolling to the end brings the last member
// into view.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { waitFor } from './lib/webdriver.mjs';

const COUNT = 400;
const SCROLLER = '[data-region="member-list"] .member-pane-scroll';

/** The drawn rows of the pane with their places on screen, and the scroller's. */
function drawnRows(session) {
  return session.executeScript(
    `const scroll = document.querySelector(arguments[0]);
     if (!scroll) return null;
     const box = (el) => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; };
     const content = scroll.firstElementChild;
     return {
       scroller: { ...box(scroll), scrollTop: scroll.scrollTop, scrollHeight: scroll.scrollHeight, clientHeight: scroll.clientHeight },
       content: box(content),
       rows: [...scroll.querySelectorAll('[data-member-group], [data-member]')].map((el) => ({
         group: el.dataset.memberGroup ?? null,
         member: el.dataset.member ?? null,
         text: el.textContent,
         ...box(el),
       })),
     };`,
    [SCROLLER],
  );
}

describe('the member pane with many members', () => {
  const keys = makeKeys();
  const others = Array.from({ length: COUNT }, (_, i) => ({ publicKey: makeKeys().publicKey, username: `zz-member-${String(i).padStart(3, '0')}`, role: 'member' }));
  let server;
  let app;

  before(async () => {
    server = await startChatServer({ demo: true });
    await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Robin', role: 'admin' }, ...others] });
    app = await startWithIdentity(keys, { servers: [{ id: 'main', name: 'Main', url: server.url }], activeServerUrl: server.url });
  });

  after(async () => {
    if (app) await stopApp(app);
    if (server) await server.stop();
    clearCredential('identity');
  });

  it('draws the rows in view in their places, and the last member once scrolled to the end', async () => {
    const { session } = app;
    const first = await waitFor(
      async () => {
        const pane = await drawnRows(session);
        const offline = pane?.rows.find((row) => row.group === '__offline');
        return offline && Number(offline.text.replace('Offline — ', '')) >= COUNT ? pane : null;
      },
      { timeoutMs: 20_000, what: 'the member pane with everyone' },
    );
    assert.ok(first.rows.length < 60, `${first.rows.length} rows drawn`);
    assert.equal(first.rows[0].group, '__online');
    assert.ok(first.rows.some((row) => row.text === 'Robin'), 'Robin is listed');

    // Rows in the page are laid out by the browser; the pane places the block they are in by its
    // own arithmetic. They agree when every row has its height and the gaps between rows are the
    // overlapping margins: 1 px between members, 4 px under a header, 12 px above one.
    const kind = (row) => (row.group ? 'header' : 'member');
    const height = { header: 17, member: 48 };
    const gap = { 'member member': 1, 'header member': 4, 'member header': 12 };
    first.rows.forEach((row, i) => {
      assert.equal(Math.round(row.bottom - row.top), height[kind(row)], `height of row ${i} (${row.text})`);
      if (i > 0) assert.equal(Math.round(row.top - first.rows[i - 1].bottom), gap[`${kind(first.rows[i - 1])} ${kind(row)}`], `gap above row ${i}`);
    });

    await session.executeScript(`const s = document.querySelector(arguments[0]); s.scrollTop = s.scrollHeight;`, [SCROLLER]);
    const last = await waitFor(
      async () => {
        const pane = await drawnRows(session);
        return pane && pane.rows.at(-1)?.text === `zz-member-${COUNT - 1}` ? pane : null;
      },
      { what: 'the last member drawn' },
    );
    const end = last.rows.at(-1);
    assert.ok(end.bottom <= last.scroller.bottom && end.top >= last.scroller.top, 'the last member is in view');
    // The list ends 1 px (the row's margin) and 12 px (the space below the list) under the last row.
    assert.equal(Math.round(last.content.bottom - end.bottom), 13);
    assert.ok(last.rows.length < 60, `${last.rows.length} rows drawn`);
    assert.ok(!last.rows.some((row) => row.group === '__online'), 'the top of the list is no longer drawn');
  });
});
