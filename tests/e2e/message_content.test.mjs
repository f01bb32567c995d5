// A message's content in the real program against the test chat server, read from the server's
// request log: upload-store files carry the session token and nothing else does, outside
// pictures come through the image proxy, link previews are looked up once and hidden when the
// lookup is too slow, the image viewer's zoom limits, and links open in the browser only after
// "Open". The message list does not exist yet, so the content is drawn through a test hook.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { elementWithText, inPage, openedAddresses, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const LAYER = '#automation-message-content';
// Requests the page made (CORS preflights left out).
const httpTo = (entries, path) => entries.filter((e) => e.kind === 'http' && e.method === 'GET' && e.path === path);

/**
 * A chat server on port P and a second one on a port whose digits start with P's (P followed by
 * one more digit): its address begins with the first server's address, as a look-alike would.
 */
async function serverAndLookAlike() {
  for (let attempt = 0; attempt < 20; attempt++) {
    const port = 2000 + Math.floor(Math.random() * 4500);
    let chat;
    try {
      chat = await startChatServer({ port });
    } catch {
      continue;
    }
    for (let digit = 0; digit < 10; digit++) {
      try {
        const lookAlike = await startChatServer({ port: port * 10 + digit });
        return { chat, lookAlike };
      } catch {
        // that port is taken; try the next digit
      }
    }
    await chat.stop();
  }
  throw new Error('no free pair of look-alike ports');
}

describe('message content against the test chat server', () => {
  const keys = makeKeys();
  let chat;
  let lookAlike;
  let app;

  /** Draws a message text through the test hook. */
  async function show(content) {
    const [status, error] = await inPage(app.session, 'T.content.mount({ content: args[0], serverUrl: args[1] });', [content, chat.url]);
    assert.equal(status, 'ok', error);
  }

  /** The first element in the content layer matching `css` (waiting for it). */
  function waitForElement(css, what = css) {
    return waitFor(() => app.session.findElements(`${LAYER} ${css}`).then((found) => found[0] ?? null), {
      timeoutMs: 15_000,
      what,
    });
  }

  function count(css) {
    return app.session.executeScript('return document.querySelectorAll(arguments[0]).length;', [css]);
  }

  async function clickButton(text) {
    const button = await waitFor(() => elementWithText(app.session, 'button', text), { what: `the button "${text}"` });
    await app.session.click(button);
  }

  before(async () => {
    ({ chat, lookAlike } = await serverAndLookAlike());
    await chat.control('POST', '/uploads', { files: [{ name: 'cat.png' }] });
    // The look-alike holds the same file, so a client that sent it the token would get a picture.
    await lookAlike.control('POST', '/uploads', { files: [{ name: 'cat.png' }] });
    app = await startWithIdentity(keys, { username: 'Viewer' });
    await waitFor(() => app.session.executeScript('return !!(window.__VOSTRAL_TEST__ && window.__VOSTRAL_TEST__.content);'), {
      what: 'the message test hooks',
    });
    const [status] = await inPage(app.session, 'T.content.setOembedBases({ video: args[0] + "/youtube", music: args[0] + "/spotify" });', [
      chat.url,
    ]);
    assert.equal(status, 'ok');
  });

  after(async () => {
    if (process.env.VOSTRAL_E2E_DEBUG && app) process.stderr.write(app.program.output);
    if (app) await stopApp(app);
    await chat?.stop();
    await lookAlike?.stop();
    clearCredential('identity');
  });

  it('fetches an upload-store picture with the bearer token and shows it', async () => {
    const cursor = await chat.logCursor();
    await show(`${chat.url}/uploads/media/cat.png`);
    await waitForElement('img[src^="blob:"]', 'the upload-store picture');
    const requests = httpTo(await chat.log(cursor), '/uploads/media/cat.png');
    assert.equal(requests.length, 1);
    assert.equal(requests[0].status, 200);
    assert.match(requests[0].headers.authorization, /^Bearer \S+$/);
    assert.equal(requests[0].publicKey, keys.publicKey, 'the token is the viewer\'s session');
  });

  it('never sends anything to a look-alike address; its picture comes through the proxy', async () => {
    const lookAlikeUrl = `${lookAlike.url}/uploads/media/cat.png`;
    assert.ok(lookAlikeUrl.startsWith(chat.url), `${lookAlikeUrl} starts like ${chat.url}`);
    const cursor = await chat.logCursor();
    await show(lookAlikeUrl);
    await waitForElement('img[src^="blob:"]', 'the proxied picture');
    assert.deepEqual((await lookAlike.log()).filter((e) => e.kind === 'http'), []);
    const proxied = httpTo(await chat.log(cursor), '/proxy-image');
    assert.equal(proxied.length, 1);
    assert.equal(proxied[0].query.url, lookAlikeUrl);
    assert.equal(proxied[0].query.token, undefined);
  });

  it('loads an outside picture through the proxy, with the token in the header only', async () => {
    const outside = 'https://pictures.example.test/sunset.png';
    const cursor = await chat.logCursor();
    await show(`look ${outside}`);
    await waitForElement('img[src^="blob:"]', 'the outside picture');
    const proxied = httpTo(await chat.log(cursor), '/proxy-image');
    assert.equal(proxied.length, 1);
    assert.equal(proxied[0].status, 200);
    assert.deepEqual(Object.keys(proxied[0].query), ['url']);
    assert.equal(proxied[0].query.url, outside);
    assert.equal(proxied[0].publicKey, keys.publicKey);
    assert.match(proxied[0].headers.authorization, /^Bearer /);
  });

  it('makes one preview lookup for two cards of one video', async () => {
    const cursor = await chat.logCursor();
    await show('https://www.youtube.com/watch?v=dQw4w9WgXcQ and again https://youtu.be/dQw4w9WgXcQ');
    await waitFor(
      async () => (await app.session.executeScript(
        `return [...document.querySelectorAll(arguments[0])].filter((c) => c.textContent.includes('Test video dQw4w9WgXcQ')).length;`,
        [`${LAYER} [data-link-card]`],
      )) === 2,
      { timeoutMs: 15_000, what: 'two video cards with their title' },
    );
    const log = await chat.log(cursor);
    const lookups = httpTo(log, '/youtube/oembed');
    assert.equal(lookups.length, 1);
    assert.equal(lookups[0].query.url, 'https://www.youtube.com/watch?v=dQw4w9WgXcQ');
    assert.equal(lookups[0].headers.authorization, undefined, 'lookups carry no credentials');
    // The thumbnail came through the proxy, not from its own host.
    await waitFor(async () => httpTo(await chat.log(cursor), '/proxy-image').some((e) => e.query.url?.startsWith('https://thumbnails.example.test/')), {
      what: 'the thumbnail through the proxy',
    });
  });

  it('hides a card whose lookup takes longer than 8 seconds', async () => {
    await chat.control('POST', '/oembed', { delayMs: 10_000, service: 'spotify' });
    try {
      const cursor = await chat.logCursor();
      await show('https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC');
      const card = await waitForElement('[data-link-card]', 'the music card while it loads');
      assert.match(await app.session.getElementText(card), /Loading…/);
      const started = Date.now();
      await waitFor(async () => (await count(`${LAYER} [data-link-card]`)) === 0, { timeoutMs: 15_000, what: 'the card to go' });
      const waited = Date.now() - started;
      assert.ok(waited > 6_000, `the card stayed until the lookup gave up (${waited} ms)`);
      assert.equal(httpTo(await chat.log(cursor), '/spotify/oembed').length, 1);
    } finally {
      await chat.control('POST', '/oembed', { delayMs: 0 });
    }
  });

  it('zooms the viewer from 25 % to 800 % and no further', async () => {
    await show('https://pictures.example.test/zoom.png');
    const picture = await waitForElement('img[src^="blob:"]', 'the picture');
    await app.session.click(picture);
    const level = () => app.session.executeScript('const e = document.querySelector("[data-zoom-level]"); return e ? e.textContent : null;');
    await waitFor(async () => (await level()) === '100%', { what: 'the viewer' });
    const zoomIn = (await app.session.findElements('button[aria-label="Zoom in"]'))[0];
    for (let i = 0; i < 30; i++) await app.session.click(zoomIn);
    assert.equal(await level(), '800%');
    const zoomOut = (await app.session.findElements('button[aria-label="Zoom out"]'))[0];
    for (let i = 0; i < 35; i++) await app.session.click(zoomOut);
    assert.equal(await level(), '25%');
    // The window's own close button has the same label; the viewer's is inside its sheet.
    await app.session.click((await app.session.findElements('[role="dialog"] button[aria-label="Close"]'))[0]);
    await waitFor(async () => (await level()) === null, { what: 'the viewer to close' });
  });

  it('opens a link in the browser only after "Open", once', async () => {
    const url = 'https://example.org/a-page?x=1';
    const opened = () => openedAddresses().filter((line) => line === url).length;
    const before = opened();
    await show(`read ${url} later`);
    await app.session.click(await waitForElement('[data-link-url]', 'the link'));
    await waitForText(app.session, 'Open external link?');
    await clickButton('Cancel');
    await waitFor(async () => !(await app.session.executeScript('return document.body.innerText.includes("Open external link?");')), {
      what: 'the sheet to close',
    });
    assert.equal(opened(), before, '"Cancel" opens nothing');

    await app.session.click(await waitForElement('[data-link-url]', 'the link'));
    await waitForText(app.session, 'Open external link?');
    await clickButton('Open');
    await waitFor(() => opened() === before + 1, { timeoutMs: 10_000, what: 'the browser to be asked' });
    assert.equal(await app.session.executeScript('return document.body.innerText.includes("Open external link?");'), false);
    // Nothing else is opened later.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(opened(), before + 1);
  });
});
