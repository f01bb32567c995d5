// The server's content administration in the real program against the test chat server: the
// owner adds a custom emoji (picked, cropped, uploaded: the bytes that reach the server are WebP
// whatever the web view's canvas can encode) and deletes it; a deleted channel is restored and,
// deleted again, purged; the channels are arranged by dragging and the arrangement is saved with
// every channel, also one created while the section was open.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { clickButton, clickText, serverHeaderMenu, typeInto, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

function pressEscape(session) {
  return session.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
}

describe('server content administration', () => {
  const keys = makeKeys();
  let server;
  let app;
  let token;

  /** A request to the chat server as the owner, outside the program. */
  async function api(method, path, body) {
    const response = await fetch(server.url + path, {
      method,
      headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    assert.ok(response.ok, `${method} ${path}: ${response.status}`);
    return response.json();
  }

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: { members: [{ publicKey: keys.publicKey, username: 'Robin', role: 'owner' }] },
      prepare: async (started) => {
        token = await started.issueToken(keys.publicKey);
      },
    }));
  });

  after(() => stopServerSession({ server, app }));

  it('an emoji is cropped, uploaded as WebP bytes, shown from the server, and deleted', async (t) => {
    const { session } = app;
    await serverHeaderMenu(session, 'Edit Emojis');
    await waitForText(session, 'Server Emojis');
    await typeInto(session, '[data-emoji-manager] input[placeholder="e.g. pogchamp"]', 'Party Parrot!');
    await waitFor(
      () => session.executeScript(`return document.querySelector('[data-emoji-manager] input[placeholder="e.g. pogchamp"]').value === 'partyparrot';`),
      { what: 'the name kept as "partyparrot"' },
    );

    // A 200 x 100 PNG dropped on the zone, as a file from the desktop would be.
    const canvasWebp = await session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const canvas = document.createElement('canvas');
       canvas.width = 200; canvas.height = 100;
       const g = canvas.getContext('2d');
       g.fillStyle = '#ff0000'; g.fillRect(0, 0, 100, 100);
       g.fillStyle = '#0000ff'; g.fillRect(100, 0, 100, 100);
       canvas.toBlob((webp) => {
         canvas.toBlob((png) => {
           const transfer = new DataTransfer();
           transfer.items.add(new File([png], 'parrot.png', { type: 'image/png' }));
           const zone = document.querySelector('[data-emoji-drop]');
           zone.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
           done(webp ? webp.type : null);
         }, 'image/png');
       }, 'image/webp', 0.95);`,
    );
    t.diagnostic(`the web view's canvas.toBlob("image/webp") gives ${canvasWebp}`);

    // The first crop box is the largest centred square: 100 x 100 at (50, 0) of the shown 200 x 100.
    const box = await waitFor(
      () =>
        session.executeScript(
          `const b = document.querySelector('[data-crop-box]');
           return b ? [b.offsetLeft, b.offsetTop, b.offsetWidth] : null;`,
        ),
      { what: 'the crop box' },
    );
    assert.deepEqual(box, [50, 0, 100]);
    await clickButton(session, 'Confirm crop');
    await waitForText(session, 'Ready to upload as :partyparrot:');
    await clickButton(session, 'Upload');

    const upload = await waitFor(async () => (await server.state()).content.emojiUploads[0] ?? null, { what: 'the upload at the server' });
    assert.equal(upload.name, 'partyparrot');
    assert.equal(upload.fileName, 'partyparrot.webp');
    assert.equal(upload.fileType, 'image/webp');
    assert.match(upload.headText, /^RIFF[\s\S]{4}WEBP$/);

    // The list shows it once refreshed, its picture drawn from the server: a decodable 64 x 64 WebP.
    const picture = await waitFor(
      () =>
        session.executeScript(
          `const img = document.querySelector('[data-emoji-row="partyparrot"] img');
           return img && img.complete && img.naturalWidth > 0 ? [img.src, img.naturalWidth, img.naturalHeight] : null;`,
        ),
      { timeoutMs: 15_000, what: 'the new emoji drawn in the list' },
    );
    assert.ok(picture[0].startsWith(`${server.url}/emojis/files/`), picture[0]);
    assert.deepEqual(picture.slice(1), [64, 64]);
    await waitForText(session, 'Existing emojis (1)');

    await session.click(await session.findElements('[data-emoji-row="partyparrot"] button[title="Delete emoji"]').then((f) => f[0]));
    await waitForText(session, 'No custom emojis yet.');
    assert.deepEqual((await server.state()).emojis, []);
    await pressEscape(session);
    await waitFor(() => session.executeScript(`return !document.querySelector('[data-emoji-manager]');`), { what: 'the manager closed' });
  });
  /** Clicks the button reading `label` inside the element matching `css`. */
  async function clickIn(session, css, label) {
    const button = await waitFor(
      () =>
        session.executeScript(
          `const [css, label] = arguments;
           const scope = document.querySelector(css);
           const b = scope && [...scope.querySelectorAll('button')].find((e) => e.textContent.trim() === label);
           return b && !b.disabled ? b : null;`,
          [css, label],
        ),
      { timeoutMs: 15_000, what: `"${label}" in ${css}` },
    );
    await session.click(button);
  }

  /** Presses the pointer on the element, moves it over the target element (its middle, or its bottom edge), and lets go. */
  function dragTo(session, fromCss, toCss, { bottom = false } = {}) {
    return session.executeScript(
      `const [fromCss, toCss, bottom] = arguments;
       const from = document.querySelector(fromCss);
       const to = document.querySelector(toCss).getBoundingClientRect();
       const start = from.getBoundingClientRect();
       const at = (type, x, y) => from.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 7, isPrimary: true, clientX: x, clientY: y }));
       at('pointerdown', start.left + 2, start.top + 2);
       const y = bottom ? to.bottom - 2 : to.top + to.height / 2;
       at('pointermove', to.left + 5, y);
       at('pointerup', to.left + 5, y);`,
      [fromCss, toCss, bottom],
    );
  }

  const groupOrder = (session) => session.executeScript(`return [...document.querySelectorAll('[data-arrange-group]')].map((g) => g.dataset.arrangeGroup);`);
  const zoneOf = (session, group) =>
    session.executeScript(`return [...document.querySelectorAll('[data-arrange-zone="${group}"] [data-arrange-channel]')].map((c) => c.dataset.arrangeChannel);`);

  it('a deleted channel is restored, then deleted again and purged', async () => {
    const { session } = app;
    await api('DELETE', '/channels/random');
    await serverHeaderMenu(session, 'Server Settings');
    await clickText(session, '[data-settings-nav]', 'Channels');
    await waitForText(session, 'Deleted Channels');
    await clickIn(session, '[data-channels-row="deleted-channel-random"]', 'Restore');
    await waitForText(session, 'No deleted channels.');
    assert.ok((await server.state()).channels.some((c) => c.id === 'random'));

    await api('DELETE', '/channels/random');
    await clickText(session, '[data-settings-nav]', 'Arrange Channels');
    await clickText(session, '[data-settings-nav]', 'Channels');
    await clickIn(session, '[data-channels-row="deleted-channel-random"]', 'Purge');
    await waitForText(session, 'Permanently delete #random?');
    await clickButton(session, 'Purge Forever');
    await waitForText(session, 'No deleted channels.');
    const state = await server.state();
    assert.deepEqual(state.content.deletedChannels, []);
    assert.ok(!state.channels.some((c) => c.id === 'random'));
  });

  it('the channels are arranged by dragging and saved with every channel, also one created meanwhile', async () => {
    const { session } = app;
    const loose = await api('POST', '/channels', { name: 'loose', type: 'text' });
    await clickText(session, '[data-settings-nav]', 'Arrange Channels');
    const initial = await waitFor(async () => ((await groupOrder(session)).length > 1 ? groupOrder(session) : null), { what: 'the groups' });
    const last = initial.at(-1);

    await dragTo(session, `[data-arrange-group-header="${last}"]`, `[data-arrange-group="${initial[0]}"]`);
    await waitFor(async () => (await groupOrder(session))[0] === last, { what: 'the last group dragged to the top' });

    // Someone creates a channel meanwhile: the unsaved order is discarded with a warning.
    const late = await api('POST', '/channels', { name: 'late', type: 'text', groupId: initial[0] });
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-arrange-warning]');`), { what: 'the warning' });
    await waitFor(async () => JSON.stringify(await groupOrder(session)) === JSON.stringify(initial), { what: 'the arrangement loaded again' });
    await waitFor(async () => (await zoneOf(session, initial[0])).includes(late.id), { what: 'the new channel listed' });

    await dragTo(session, `[data-arrange-group-header="${last}"]`, `[data-arrange-group="${initial[0]}"]`);
    await waitFor(async () => (await groupOrder(session))[0] === last, { what: 'the last group dragged to the top again' });
    const firstChannel = (await zoneOf(session, initial[0]))[0];
    await dragTo(session, `[data-arrange-grip="${firstChannel}"]`, `[data-arrange-zone="${last}"]`, { bottom: true });
    await waitFor(async () => (await zoneOf(session, last)).at(-1) === firstChannel, { what: 'a channel dragged into another group' });

    const cursor = await server.logCursor();
    await clickButton(session, 'Save Arrangement');
    await waitForText(session, 'Saved!');
    const puts = (await server.log(cursor)).filter((e) => e.method === 'PUT' && e.path === '/channel-groups/arrangement');
    assert.equal(puts.length, 1);
    const body = puts[0].body;
    assert.equal(body.groups[0].id, last);
    assert.equal(body.groups.find((g) => g.id === last).channelIds.at(-1), firstChannel);
    assert.deepEqual(body.ungroupedChannelIds, [loose.id]);
    const state = await server.state();
    const named = [...body.groups.flatMap((g) => g.channelIds), ...body.ungroupedChannelIds].sort();
    assert.deepEqual(named, state.channels.map((c) => c.id).sort());
    assert.ok(named.includes(late.id));
    assert.equal(state.channels.find((c) => c.id === firstChannel).groupId, last);
  });
});
