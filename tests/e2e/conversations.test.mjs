// The conversation views in the real program against the test chat server, with a second member
// played by the test: the channel column, the composer with a mention and an emoji from the
// picker, creating, renaming and deleting a channel, the member pane following presence, and the
// profile sheet with Do Not Disturb.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { clearInput } from './lib/profiles.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { elementWithText, typeInto, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ENTER = '\uE007';
const COMPOSER = '[data-chat-input] textarea';

/** Clicks the first element matching `css` whose trimmed text is `text`, once it is there. */
async function clickText(session, css, text, what = `"${text}"`) {
  const element = await waitFor(() => elementWithText(session, css, text), { what });
  await session.click(element);
}

/**
 * Clicks an enabled button with that text. A sheet slides in, so a press during its entrance may
 * land on what it passes over: that press is tried again.
 */
async function clickButton(session, text) {
  await waitFor(
    async () => {
      const button = await elementWithText(session, 'button', text);
      if (!button || (await session.executeScript('return arguments[0].disabled;', [button]))) return false;
      try {
        await session.click(button);
        return true;
      } catch (error) {
        if (/click intercepted/.test(String(error.message))) return false;
        throw error;
      }
    },
    { what: `a press on the button "${text}"` },
  );
}

/** Waits for an input, then empties it the way typing would. */
async function emptyInput(session, css) {
  await waitFor(() => session.findElements(css).then((found) => found.length > 0), { what: `an input ${css}` });
  await clearInput(session, css);
}

/** The column's row of a channel, or null. */
function channelRow(session, name) {
  return elementWithText(session, '[data-server-sidebar] [role="button"][data-channel-id]', name);
}

/**
 * Opens a channel row's own menu the way a right-click does, and picks `item` in it. A row drawn
 * again (the column reloads after a change) takes its menu with it: the menu is then opened anew.
 */
async function rowMenu(session, name, item) {
  await waitFor(
    async () => {
      const opened = await session.executeScript(
        `const [name] = arguments;
         const row = [...document.querySelectorAll('[data-server-sidebar] [role="button"][data-channel-id]')].find(
           (e) => e.textContent.trim() === name,
         );
         if (!row) return false;
         const box = row.getBoundingClientRect();
         row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.top + 10 }));
         return true;`,
        [name],
      );
      if (!opened) return false;
      const entry = await waitFor(() => elementWithText(session, '[role="menu"] [role="menuitem"]', item), {
        timeoutMs: 1_500,
        what: item,
      }).catch(() => null);
      if (!entry) return false;
      try {
        await session.click(entry);
        return true;
      } catch (error) {
        if (/stale element|click intercepted/.test(String(error.message))) return false;
        throw error;
      }
    },
    { timeoutMs: 15_000, intervalMs: 200, what: `"${item}" in the menu of ${name}` },
  );
}

/** The member pane as drawn: group key of every member row. */
function memberGroups(session) {
  return session.executeScript(
    `const scroll = document.querySelector('[data-region="member-list"] .member-pane-scroll');
     if (!scroll) return null;
     const groups = {};
     const order = [];
     let group = null;
     for (const node of scroll.querySelectorAll('[data-member-group], [data-member]')) {
       if (node.dataset.memberGroup !== undefined) { group = node.dataset.memberGroup; order.push(group); }
       else if (groups[node.dataset.member] === undefined) groups[node.dataset.member] = group;
     }
     return { order, groups };`,
  );
}

async function serverList(peer, url, path, key) {
  const { status, body } = await peer.request(url, 'GET', path);
  assert.equal(status, 200, JSON.stringify(body));
  return Array.isArray(body) ? body : body[key];
}

describe('the conversation views', () => {
  const keys = makeKeys();
  const pat = new Peer('Pat');
  let server;
  let app;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: {
        members: [
          { publicKey: keys.publicKey, username: 'Robin', role: 'admin' },
          { publicKey: pat.publicKey, username: 'Pat', role: 'member' },
        ],
      },
    }));
  });

  after(async () => {
    pat.close();
    await stopServerSession({ server, app });
  });

  it('opens a channel picked in the column; the title bar can then go back', async () => {
    const { session } = app;
    const row = await waitFor(() => channelRow(session, 'random'), { timeoutMs: 20_000, what: 'the channel column' });
    const groups = await session.executeScript(
      `return [...document.querySelectorAll('[data-server-sidebar] button[aria-label^="Add channel to "]')].map((b) => b.getAttribute('aria-label'));`,
    );
    assert.ok(groups.includes('Add channel to Text Channels'), groups.join(', '));
    await session.click(row);
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-region="chat-view"][data-channel-id="random"] ${COMPOSER}');`), {
      what: 'the composer of #random',
    });
    assert.equal(await session.executeScript('return window.__VOSTRAL_TEST__.root().activeChannelId;'), 'random');
    const dragStrip = await session.executeScript(
      `const bar = document.querySelector('[data-region="main-title-bar"] [data-main-title-bar]');
       return bar ? bar.hasAttribute('data-vostral-drag-region') : null;`,
    );
    assert.equal(dragStrip, true, 'the title bar still moves the window');

    const barButton = (label) =>
      waitFor(
        () =>
          session.executeScript(
            `const b = document.querySelector('[data-main-title-bar] button[aria-label="' + arguments[0] + '"]');
             return b && !b.disabled ? b : null;`,
            [label],
          ),
        { what: `an enabled ${label} button` },
      );
    const activeChannel = (id) =>
      waitFor(() => session.executeScript('return window.__VOSTRAL_TEST__.root().activeChannelId === arguments[0];', [id]), {
        what: `#${id} active`,
      });
    await session.click(await barButton('Back'));
    await activeChannel('general');
    await session.click(await barButton('Forward'));
    await activeChannel('random');
  });

  it('sends a message with a mention and an emoji from the picker, and the other member receives it', async () => {
    const { session } = app;
    await pat.listen(server.url);
    const cursor = pat.events.length;
    await typeInto(session, COMPOSER, 'hello @Pa');
    await clickText(session, '[role="listbox"] [role="option"]', 'Pat', 'the mention suggestion for Pat').catch(async () => {
      // The row may hold more than the name (a picture, a second line): pick by its key instead.
      const option = await waitFor(
        () =>
          session.executeScript(
            `return [...document.querySelectorAll('[role="listbox"] [role="option"]')].find((o) => o.textContent.includes('Pat')) ?? null;`,
          ),
        { what: 'the mention suggestion for Pat' },
      );
      await session.click(option);
    });
    // The picked mention brings its own space.
    await typeInto(session, COMPOSER, 'waves ');
    const emojiButton = await waitFor(() => session.findElements('[data-chat-input] button[aria-label="Emoji"]').then((f) => f[0] ?? null), {
      what: 'the emoji button',
    });
    await session.click(emojiButton);
    const cell = await waitFor(() => session.findElements('[data-emoji-picker] [data-emoji]').then((f) => f[0] ?? null), {
      what: 'the emoji picker',
    });
    const emoji = await session.executeScript('return arguments[0].dataset.emoji;', [cell]);
    await session.click(cell);
    const typed = await waitFor(
      async () => {
        const value = await session.executeScript(`return document.querySelector(arguments[0]).value;`, [COMPOSER]);
        return value.includes(emoji) ? value : null;
      },
      { what: 'the emoji in the box' },
    );
    assert.match(typed, /^hello @Pat waves /);
    await typeInto(session, COMPOSER, ENTER);

    const accepted = await waitFor(
      async () => (await server.messages()).find((m) => m.roomId === 'random' && m.content.startsWith('hello ')) ?? null,
      { timeoutMs: 10_000, what: 'the message at the server' },
    );
    assert.equal(accepted.senderId, keys.publicKey);
    assert.equal(accepted.content, `hello @${pat.publicKey} waves ${emoji}`);
    await waitFor(() => pat.events.slice(cursor).some((e) => JSON.stringify(e.message).includes(`waves ${emoji}`)), {
      what: 'the message at the other member',
    });
    assert.equal(await session.executeScript(`return document.querySelector(arguments[0]).value;`, [COMPOSER]), '', 'the box is empty again');
    await waitForText(session, `waves ${emoji}`);
  });

  it('creates, moves, renames and deletes a channel', async () => {
    const { session } = app;
    const add = await waitFor(
      () => session.findElements('[data-server-sidebar] button[aria-label="Add channel to Projects"]').then((f) => f[0] ?? null),
      { what: 'the group’s add button' },
    );
    await session.click(add);
    await clickText(session, '[role="menu"] [role="menuitem"]', 'Text Channel');
    await waitForText(session, 'New Text Channel');
    await typeInto(session, 'input[placeholder="channel-name"]', 'release-notes');
    await clickButton(session, 'Create Channel');
    const created = await waitFor(() => channelRow(session, 'release-notes'), { timeoutMs: 10_000, what: 'the new channel' });
    const id = await session.executeScript('return arguments[0].dataset.channelId;', [created]);
    const atServer = (await serverList(pat, server.url, '/channels', 'channels')).find((c) => c.id === id);
    assert.equal(atServer?.name, 'release-notes');
    assert.equal(atServer?.groupId, 'g-projects');

    await rowMenu(session, 'release-notes', 'Move to “Text Channels”');
    await waitFor(
      async () => (await serverList(pat, server.url, '/channels', 'channels')).find((c) => c.id === id)?.groupId === 'g-text',
      { what: 'the channel moved at the server' },
    );

    await rowMenu(session, 'release-notes', 'Rename Channel');
    await emptyInput(session, 'input[placeholder="Channel name"]');
    await typeInto(session, 'input[placeholder="Channel name"]', 'changelog');
    await clickButton(session, 'Rename');
    await waitFor(() => channelRow(session, 'changelog'), { timeoutMs: 10_000, what: 'the renamed channel' });
    assert.equal((await serverList(pat, server.url, '/channels', 'channels')).find((c) => c.id === id)?.name, 'changelog');

    await rowMenu(session, 'changelog', 'Delete Channel');
    await waitForText(session, 'Delete #changelog?');
    await waitForText(session, 'The channel disappears for everyone, but nothing is destroyed');
    await clickButton(session, 'Delete Channel');
    await waitFor(async () => (await channelRow(session, 'changelog')) === null, { timeoutMs: 10_000, what: 'the row to go' });
    assert.equal((await serverList(pat, server.url, '/channels', 'channels')).find((c) => c.id === id), undefined);
  });

  it('sends a picture attached to a message', async () => {
    const { session } = app;
    const cursor = await server.logCursor();
    // A 1×1 PNG handed to the composer's file chooser as a user's choice would be.
    await session.executeScript(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], 'dot.png', { type: 'image/png' }));
       const input = document.querySelector('[data-chat-input] input[type="file"]');
       input.files = transfer.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      ['iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='],
    );
    await waitFor(() => session.findElements('[data-chat-input] button[aria-label="Remove attachment"]').then((f) => f.length === 1), {
      what: 'the attachment in the strip',
    });
    await typeInto(session, COMPOSER, `a picture${ENTER}`);
    const accepted = await waitFor(
      async () => (await server.messages()).find((m) => m.content.startsWith('a picture')) ?? null,
      { timeoutMs: 10_000, what: 'the message with its picture at the server' },
    );
    const [text, address, ...rest] = accepted.content.split('\n');
    assert.equal(text, 'a picture');
    assert.deepEqual(rest, []);
    assert.ok(address.startsWith(`${server.url}/`), address);
    const uploads = (await server.log(cursor)).filter((e) => e.kind === 'http' && e.method === 'POST' && e.path === '/upload');
    assert.equal(uploads.length, 1);
    await waitFor(() => session.findElements('[data-chat-input] button[aria-label="Remove attachment"]').then((f) => f.length === 0), {
      what: 'the strip to empty',
    });
  });

  it('sends a GIF picked in the GIF picker', async () => {
    const { session } = app;
    const before = (await server.messages()).length;
    const heard = pat.events.length;
    const button = await waitFor(
      () => session.findElements('[data-chat-input] button[title="Send a GIF"]').then((f) => f[0] ?? null),
      { what: 'the GIF button' },
    );
    await session.click(button);
    const tile = await waitFor(() => session.findElements('[data-gif-picker] [data-gif-id]').then((f) => f[0] ?? null), {
      timeoutMs: 10_000,
      what: 'the trending GIFs',
    });
    const gifId = await session.executeScript('return arguments[0].dataset.gifId;', [tile]);
    await session.click(tile);
    const accepted = await waitFor(async () => (await server.messages()).slice(before).find((m) => m.roomId === 'random') ?? null, {
      timeoutMs: 10_000,
      what: 'the GIF at the server',
    });
    assert.equal(accepted.senderId, keys.publicKey);
    // The other member gets the GIF itself, not only its text.
    await waitFor(() => pat.events.slice(heard).some((e) => JSON.stringify(e.message).includes(gifId)), {
      what: 'the GIF at the other member',
    });
    await waitFor(async () => (await session.findElements('[data-gif-picker]')).length === 0, { what: 'the picker to close' });
  });

  it('groups the member pane and follows a presence change', async () => {
    const { session } = app;
    // Pat listens since the message test: online.
    const online = await waitFor(
      async () => {
        const pane = await memberGroups(session);
        return pane && pane.groups[pat.publicKey] === '__online' ? pane : null;
      },
      { what: 'Pat online in the member pane' },
    );
    assert.equal(online.groups[keys.publicKey], '__online');
    assert.ok(online.order.includes('__offline'), `groups: ${online.order.join(', ')}`);
    pat.close();
    await waitFor(
      async () => {
        const pane = await memberGroups(session);
        return pane && pane.groups[pat.publicKey] === '__offline';
      },
      { what: 'Pat offline in the member pane' },
    );
  });

  it('changes the profile and turns Do Not Disturb on', async () => {
    const { session } = app;
    await pat.listen(server.url);
    const cursor = pat.events.length;
    // The user row of the panel at the bottom left opens the profile sheet.
    await session.click(
      await waitFor(() => session.findElements('[data-user-panel] button[aria-label="Edit profile"]').then((f) => f[0] ?? null), {
        what: 'the user panel',
      }),
    );
    await waitForText(session, 'Edit Profile');
    await clickButton(session, '○ Off');
    await waitFor(() => elementWithText(session, 'button', '● DND'), { what: 'the DND label' });
    await waitFor(
      () =>
        pat.events
          .slice(cursor)
          .some((e) => e.message.type === 'STATUS_CHANGED' && e.message.publicKey === keys.publicKey && e.message.status === 'do_not_disturb'),
      { what: 'the other member to hear of it' },
    );

    await emptyInput(session, 'input[placeholder="New username..."]');
    await typeInto(session, 'input[placeholder="New username..."]', 'Robin Hood');
    await clickButton(session, 'Save');
    await waitFor(() => session.executeScript(`return window.__VOSTRAL_TEST__.identity().identity.username === 'Robin Hood';`), {
      what: 'the identity renamed',
    });
    await waitFor(async () => (await serverList(pat, server.url, '/members', 'members')).find((m) => m.publicKey === keys.publicKey)?.username === 'Robin Hood', {
      what: 'the server to know the new name',
    });
    await waitFor(async () => (await elementWithText(session, 'button', 'Save')) === null, { what: 'the sheet to close' });
  });
});
