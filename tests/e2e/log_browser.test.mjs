// The Log Browser in the real program against the test chat server: the owner opens it from the
// server settings' Audit Log, it admits the server, and its tabs list the audit log, the channel
// messages (deleted ones too) and the uploaded files; an answer that arrives late for the tab left
// behind is dropped; a failed list says so and loads on Retry.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { clickText, serverHeaderMenu, switchToLabel, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

/** The Log Browser's rows as "kind:id", once they read `expected`. */
function rowsRead(session, expected, what) {
  return waitFor(
    async () => {
      const rows = await session.executeScript(
        `return [...document.querySelectorAll('[data-log-row]')].map((r) => r.getAttribute('data-log-row') + ':' + r.getAttribute('data-row-id'));`,
      );
      return JSON.stringify(rows) === JSON.stringify(expected) ? rows : null;
    },
    { timeoutMs: 15_000, what },
  );
}

const at = (second) => new Date(Date.UTC(2026, 0, 2, 10, 0, second)).toISOString();

describe('Log Browser', () => {
  const keys = makeKeys();
  const tess = makeKeys();
  let server;
  let app;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      seed: {
        members: [
          { publicKey: keys.publicKey, username: 'Robin', role: 'owner' },
          { publicKey: tess.publicKey, username: 'Tess', role: 'member' },
        ],
        channels: [{ id: 'general', name: 'general', type: 'text' }],
        messages: [
          { channelId: 'general', senderId: tess.publicKey, content: 'hello there', timestamp: at(2) },
          { channelId: 'general', senderId: tess.publicKey, content: 'gone now', timestamp: at(4), deletedAt: at(5) },
        ],
      },
      prepare: async (started) => {
        await started.control('POST', '/audit', {
          entries: [{ id: 'k1', activityName: 'kick', actor: { publicKey: keys.publicKey, username: 'Robin' }, target: { publicKey: tess.publicKey, username: 'Tess' }, timestamp: at(3) }],
        });
        await started.control('POST', '/log-browser/media', {
          files: [{ id: 'f1', url: '/uploads/media/notes.txt', mimeType: 'text/plain', sizeBytes: 1536, uploaderKey: tess.publicKey, createdAt: at(1) }],
        });
      },
    }));
  });

  after(() => stopServerSession({ server, app }));

  it("opens from the Audit Log's button and lists the server's records in its tabs", async () => {
    const { session } = app;
    await serverHeaderMenu(session, 'Server Settings');
    await clickText(session, '[data-settings-nav]', 'Audit Log');
    await clickText(session, '[data-audit-log] button', 'Open Log Browser');
    await switchToLabel(session, 'logbrowser');

    await waitForText(session, 'Vostral — Log Browser', { timeoutMs: 30_000 });
    await waitFor(() => session.executeScript(`return document.querySelector('[data-log-server] ')?.textContent === 'Main';`), { timeoutMs: 30_000, what: 'the server button' });
    // The All tab: everything, newest first.
    await rowsRead(session, ['message:2', 'activity:k1', 'message:1', 'file:f1'], 'the All tab');
    const all = await waitForText(session, 'Robin kicked Tess');
    assert.match(all, /uploaded \/uploads\/media\/notes\.txt \(1\.5 KB\)/);

    await clickText(session, '[data-log-tab]', 'Timeline');
    await rowsRead(session, ['activity:k1'], 'the Timeline tab');
    await clickText(session, '[data-log-tab]', 'Messages');
    await rowsRead(session, ['message:2', 'message:1'], 'the Messages tab');
    const messages = await waitForText(session, 'gone now');
    assert.match(messages, /· deleted/);
    await clickText(session, '[data-log-tab]', 'Files');
    await rowsRead(session, ['file:f1'], 'the Files tab');
    await waitForText(session, 'notes.txt');
  });

  it('drops the late answer of the tab it left, and shows a failed list with Retry', async () => {
    const { session } = app;
    await server.script({ method: 'GET', path: '/log-browser/history', delayMs: 2_500, times: 1 });
    const cursor = await server.logCursor();
    await clickText(session, '[data-log-tab]', 'Timeline');
    await clickText(session, '[data-log-tab]', 'Messages');
    await rowsRead(session, ['message:2', 'message:1'], 'the Messages tab');
    // Wait until the delayed history answer has been sent, then make the page do one more
    // round trip, so the late answer has certainly reached it.
    await waitFor(
      async () => (await server.log(cursor)).some((e) => e.kind === 'http' && e.path === '/log-browser/history' && e.status === 200),
      { timeoutMs: 15_000, what: 'the delayed history answer' },
    );
    const input = await waitFor(() => session.findElements('[data-log-filters] input').then((found) => found[0] ?? null), { what: 'the filter input' });
    await session.sendKeys(input, "content = 'hello there'");
    await rowsRead(session, ['message:1'], 'the filtered Messages tab, without the late history rows');
    await clickText(session, '[data-log-filters] button', 'Clear');
    await rowsRead(session, ['message:2', 'message:1'], 'the Messages tab unfiltered');

    await server.script({ method: 'GET', path: '/log-browser/messages', status: 500, body: { error: 'down' }, times: 1 });
    await clickText(session, '[data-log-tab]', 'Files');
    await rowsRead(session, ['file:f1'], 'the Files tab');
    await clickText(session, '[data-log-tab]', 'Messages');
    await waitForText(session, 'Could not load the log.');
    await rowsRead(session, [], 'no rows for the failed list');
    const text = await session.executeScript(`return document.querySelector('[data-log-content]').innerText;`);
    assert.ok(!text.includes('No messages match.'), text);
    assert.ok(!text.includes('Robin kicked Tess'), text);
    await clickText(session, '[data-log-content] button', 'Retry');
    await rowsRead(session, ['message:2', 'message:1'], 'the Messages tab after Retry');
  });

  it('typing in the filter shows only the rows of the final text, even when an earlier answer comes last', async () => {
    const { session } = app;
    // The answer for the first keystroke is held back until after the final text's answer.
    await server.script({ method: 'GET', path: '/log-browser/messages?filter=x', delayMs: 5_000, times: 1 });
    const cursor = await server.logCursor();
    const input = await waitFor(() => session.findElements('[data-log-filters] input').then((found) => found[0] ?? null), { what: 'the filter input' });
    // Records any refusal the list shows from now on: only the held-back answer (to "x") could bring one.
    await session.executeScript(`
      window.__refusalsSeen = [];
      new MutationObserver(() => {
        const shown = document.querySelector('[data-log-error]');
        if (shown) window.__refusalsSeen.push(shown.textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await session.sendKeys(input, 'x');
    await session.executeScript(`
      const input = arguments[0];
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, "content = 'gone now'");
      input.dispatchEvent(new Event('input', { bubbles: true }));`, [input]);
    await rowsRead(session, ['message:2'], 'the rows of the final filter');
    const held = (await server.log(cursor)).filter((e) => e.kind === 'http' && e.method === 'GET' && e.path === '/log-browser/messages' && e.query.filter === 'x');
    assert.deepEqual(held.map((e) => e.status), [null], 'the answer to "x" is still on its way');
    await waitFor(
      async () => (await server.log(cursor)).some((e) => e.kind === 'http' && e.path === '/log-browser/messages' && e.query.filter === 'x' && e.status === 400),
      { timeoutMs: 15_000, what: 'the held-back answer to the first keystroke' },
    );
    // More requests after the late answer, so the page has certainly had it.
    await clickText(session, '[data-log-tab]', 'Timeline');
    await clickText(session, '[data-log-tab]', 'Messages');
    await rowsRead(session, ['message:2'], 'the rows of the final filter, again');
    assert.deepEqual(await session.executeScript('return window.__refusalsSeen;'), []);
  });
});
