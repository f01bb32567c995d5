// What a new user meets first in the real program: a right-click where the page has no menu of
// its own opens no browser menu (Back, Forward, Stop, Reload), while the text field keeps its
// cut, copy and paste menu; a server without channels is laid out like any other and says it
// has none; emoji are drawn in colour by the desktop's emoji font.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { invoke, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { findWindows, listWindows } from './lib/x11.mjs';

const run = promisify(execFile);

/** The ids of the viewable top-level windows (menus are top-level popups too). */
async function viewableWindowIds() {
  return (await listWindows({ includeUnnamed: true })).map((w) => w.id);
}

/** Moves the real pointer to (x, y) of the page in `window` and clicks `button` (1 left, 3 right). */
async function clickAt(window, { x, y }, button) {
  await run('xdotool', ['mousemove', '--window', window.id, String(Math.round(x)), String(Math.round(y)), 'click', String(button)]);
}

/** The centre of the first element matching `css`, in page pixels (the page fills its window). */
function centreOf(session, css) {
  return waitFor(
    () =>
      session.executeScript(
        `const element = document.querySelector(arguments[0]);
         if (!element) return null;
         const box = element.getBoundingClientRect();
         return box.width > 0 ? { x: box.left + box.width / 2, y: box.top + box.height / 2 } : null;`,
        [css],
      ),
    { timeoutMs: 20_000, what: css },
  );
}

describe('a new user', () => {
  const keys = makeKeys();
  let server;
  let empty;
  let app;

  before(async () => {
    const owner = [{ publicKey: keys.publicKey, username: 'Robin', role: 'owner' }];
    server = await startChatServer();
    await server.seed({
      channels: [{ id: 'general', name: 'general', type: 'text' }],
      members: owner,
      messages: [{ roomId: 'general', senderId: keys.publicKey, senderName: 'Robin', content: 'hello there' }],
    });
    empty = await startChatServer();
    await empty.seed({ channels: [], members: owner });
    app = await startWithIdentity(keys, {
      servers: [
        { id: 'main', name: 'Main', url: server.url },
        { id: 'empty', name: 'Empty', url: empty.url },
      ],
      activeServerUrl: server.url,
    });
  });

  after(async () => {
    if (app) await stopApp(app);
    await server?.stop();
    await empty?.stop();
    clearCredential('identity');
  });

  it('a right-click on a message opens no browser menu; the text field keeps its own', async () => {
    const { session } = app;
    const [window] = await findWindows('Vostral');
    assert.ok(window, 'the main window');
    await waitForText(session, 'hello there', { timeoutMs: 20_000 });
    const message = await centreOf(session, '[data-message-row]');
    const composer = await centreOf(session, '[data-chat-input] textarea');
    await session.executeScript(
      `window.__pointer = [];
       window.addEventListener('contextmenu', () => window.__pointer.push('contextmenu'));
       window.addEventListener('mousedown', (event) => window.__pointer.push('down ' + event.button));`,
    );
    const before = await viewableWindowIds();

    await clickAt(window, message, 3);
    await waitFor(() => session.executeScript(`return window.__pointer.includes('contextmenu');`), { what: 'the right-click in the page' });
    // A command through the bridge comes after any menu the web view asked the window for.
    assert.equal((await invoke(session, 'plugin:app|version'))[0], 'ok');
    // A browser menu would hold the pointer: the next click would only close it.
    await clickAt(window, { x: message.x, y: message.y - 40 }, 1);
    await waitFor(() => session.executeScript(`return window.__pointer.includes('down 0');`), { what: 'the next click to reach the page' });
    assert.deepEqual(await viewableWindowIds(), before, 'no menu window opened');

    await clickAt(window, composer, 3);
    const menu = await waitFor(async () => (await viewableWindowIds()).find((id) => !before.includes(id)) ?? null, {
      what: "the text field's own menu",
    });
    await run('xdotool', ['key', 'Escape']);
    await waitFor(async () => !(await viewableWindowIds()).includes(menu), { what: "the text field's menu to close" });
  });

  it('a server without channels shows its empty column and a chat area that says so', async () => {
    const { session } = app;
    await session.click(await waitFor(() => session.findElements('nav[aria-label="Servers"] button[aria-label="Empty"]').then((found) => found[0] ?? null), { what: 'the server "Empty" in the rail' }));
    await waitForText(session, 'This server has no channels yet.', { timeoutMs: 20_000 });
    const layout = await session.executeScript(
      `const box = (css) => { const e = document.querySelector(css); if (!e) return null; const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width }; };
       return {
         column: box('[data-region="server-sidebar"]'),
         channels: document.querySelectorAll('[data-region="server-sidebar"] [data-channel-id]').length,
         chat: box('[data-region="empty-chat-view"]'),
         members: box('[data-region="member-list"]'),
         windowWidth: window.innerWidth,
       };`,
    );
    assert.equal(layout.channels, 0);
    // Column, chat area, member pane from left to right, the chat area taking the room between.
    assert.ok(layout.column.right <= layout.chat.left, JSON.stringify(layout));
    assert.ok(layout.chat.right <= layout.members.left, JSON.stringify(layout));
    assert.equal(Math.round(layout.members.right), layout.windowWidth, JSON.stringify(layout));
  });

  it('draws emoji in colour', async () => {
    const { session } = app;
    const drawn = await session.executeScript(
      `const canvas = document.createElement('canvas');
       canvas.width = 64; canvas.height = 64;
       const context = canvas.getContext('2d');
       context.font = '48px ' + getComputedStyle(document.body).fontFamily;
       context.fillStyle = '#000';
       context.textBaseline = 'top';
       context.fillText('\\u{1F600}', 4, 4);
       const { data } = context.getImageData(0, 0, 64, 64);
       let coloured = 0;
       for (let i = 0; i < data.length; i += 4) {
         if (data[i + 3] > 128 && Math.max(data[i], data[i + 1], data[i + 2]) - Math.min(data[i], data[i + 1], data[i + 2]) > 80) coloured += 1;
       }
       return { width: context.measureText('\\u{1F600}').width, coloured };`,
    );
    // Without a colour emoji font the face is an empty box drawn in the text colour (black here).
    assert.ok(drawn.width > 0, JSON.stringify(drawn));
    assert.ok(drawn.coloured > 100, `coloured pixels of the emoji: ${JSON.stringify(drawn)}`);
  });
});
