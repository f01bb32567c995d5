// How a channel's messages are laid out in the real program against the test chat server, read
// from the drawn geometry: a fenced code block is one monospace block holding all its lines; the
// words after a mention chip wrap beside it like any text; the newest message stays in view when
// a picture above it finishes loading and when the window gets smaller; and a GIF starred in the
// picker shows starred in its message row, whose star takes it back.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { waitFor } from './lib/webdriver.mjs';

const CHANNEL = 'general';
const START = Date.parse('2024-04-03T08:00:00Z');
const PICTURE = 'wide.png';

const CODE_LINES = ['const answer = fetch("https://pictures.example.test/a.png");', '  console.log(answer); // two spaces in'];
const CODE_MESSAGE = ['Here is the code:', '```js', ...CODE_LINES, '```', 'and a line after it'].join('\n');
const LONG_SENTENCE =
  'thanks for the review, the rest of this sentence is long enough that it cannot fit beside the chip on one line ' +
  'and has to wrap word by word onto the lines below it, the way any other text in a message wraps, ' +
  'without leaving the line of the chip empty';

describe('message layout in a channel', () => {
  const keys = makeKeys();
  const ann = makeKeys();
  let server;
  let app;
  const messages = [];

  before(async () => {
    server = await startChatServer({ demo: true });
    await server.control('POST', '/uploads', { name: PICTURE, width: 600, height: 400 });
    // The picture is answered only when the test says so.
    await server.script({ method: 'GET', path: `/uploads/media/${PICTURE}`, held: true, times: null });
    const texts = [CODE_MESSAGE, `@${ann.publicKey} ${LONG_SENTENCE}`, `a picture ${server.url}/uploads/media/${PICTURE}`, 'the newest message'];
    for (const [index, content] of texts.entries()) {
      messages.push({
        roomId: CHANNEL,
        senderId: ann.publicKey,
        senderName: 'Ann',
        content,
        // Far enough apart that every message has its own header.
        timestamp: new Date(START + index * 600_000).toISOString(),
      });
    }
    await server.seed({
      gifEnabled: true,
      members: [
        { publicKey: keys.publicKey, username: 'Robin' },
        { publicKey: ann.publicKey, username: 'Ann' },
      ],
      messages,
    });
    app = await startWithIdentity(keys, {
      servers: [{ id: 'main', name: 'Main', url: server.url }],
      activeServerUrl: server.url,
    });
    await waitFor(() => app.session.executeScript(`return !!document.getElementById('message-row-4');`), {
      timeoutMs: 20_000,
      what: 'the newest message row',
    });
  });

  after(async () => {
    if (app) await stopApp(app);
    if (server) await server.stop();
    clearCredential('identity');
  });

  /** Where the newest row is drawn against the list's visible box. */
  function endState(session) {
    return session.executeScript(
      `const list = document.querySelector('[data-message-list]');
       const rows = list.querySelectorAll('[data-message-id]');
       const last = rows[rows.length - 1];
       const box = list.getBoundingClientRect();
       const row = last.getBoundingClientRect();
       return {
         lastId: Number(last.dataset.messageId),
         rowTop: row.top, rowBottom: row.bottom, listTop: box.top, listBottom: box.bottom,
         scrollTop: list.scrollTop, scrollHeight: list.scrollHeight, clientHeight: list.clientHeight,
       };`,
    );
  }

  /** Waits until the list's geometry stays the same for a few polls. */
  async function settledEnd(session) {
    let previous = null;
    return waitFor(
      async () => {
        const state = await endState(session);
        const same = previous !== null && JSON.stringify(state) === JSON.stringify(previous);
        previous = state;
        return same ? state : null;
      },
      { timeoutMs: 15_000, intervalMs: 200, what: 'the list to settle' },
    );
  }

  function assertEndInView(state, when) {
    assert.ok(
      state.rowBottom <= state.listBottom + 1 && state.rowTop >= state.listTop - 1,
      `${when}: the newest row (${state.rowTop}..${state.rowBottom}) lies within the list (${state.listTop}..${state.listBottom})`,
    );
  }

  it('draws a fenced code block as one monospace block with all its lines, the fences gone', async () => {
    const drawn = await app.session.executeScript(
      `const row = document.getElementById('message-row-1');
       const content = row.querySelector('[data-message-content]');
       const blocks = [...content.querySelectorAll('pre')];
       const main = row.querySelector('.vostral-row__main').getBoundingClientRect();
       const before = [...content.querySelectorAll('span')].find((e) => e.textContent === 'Here is the code:');
       const after = [...content.querySelectorAll('span')].find((e) => e.textContent === 'and a line after it');
       return {
         blocks: blocks.map((block) => ({
           text: block.textContent,
           font: getComputedStyle(block.querySelector('code') || block).fontFamily,
           language: block.dataset.language ?? null,
           top: block.getBoundingClientRect().top,
           bottom: block.getBoundingClientRect().bottom,
           width: block.getBoundingClientRect().width,
         })),
         rowWidth: main.width,
         text: content.innerText,
         media: content.querySelectorAll('[data-media-row], img').length,
         beforeBottom: before ? before.getBoundingClientRect().bottom : null,
         afterTop: after ? after.getBoundingClientRect().top : null,
       };`,
    );
    assert.equal(drawn.blocks.length, 1, JSON.stringify(drawn.blocks));
    const [block] = drawn.blocks;
    assert.equal(block.text, CODE_LINES.join('\n'));
    assert.match(block.font, /mono/i);
    assert.ok(block.width > drawn.rowWidth - 40, `a block as wide as the row: ${block.width} of ${drawn.rowWidth}`);
    assert.equal(block.language, 'js');
    assert.ok(!drawn.text.includes('```'), drawn.text);
    assert.equal(drawn.media, 0, 'an address inside the code is code, not a picture to load');
    assert.ok(drawn.beforeBottom !== null && drawn.beforeBottom <= block.top + 1, 'the line before stands above the block');
    assert.ok(drawn.afterTop !== null && drawn.afterTop >= block.bottom - 1, 'the line after stands below it');
  });

  it('wraps the words after a mention chip beside it and onto the lines below', async () => {
    const drawn = await app.session.executeScript(
      `const row = document.getElementById('message-row-2');
       const content = row.querySelector('[data-message-content]');
       const chip = content.querySelector('[data-mention]');
       const text = chip.nextElementSibling;
       const range = document.createRange();
       range.selectNodeContents(text);
       const lines = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => ({ top: r.top, bottom: r.bottom, left: r.left, right: r.right }));
       const c = chip.getBoundingClientRect();
       const box = content.getBoundingClientRect();
       return { chip: { top: c.top, bottom: c.bottom, right: c.right }, lines, contentLeft: box.left, contentRight: box.right, chipText: chip.textContent };`,
    );
    assert.equal(drawn.chipText, '@Ann');
    const [first] = drawn.lines;
    assert.ok(first.top < drawn.chip.bottom && first.bottom > drawn.chip.top, `the text starts on the chip's line: ${JSON.stringify({ chip: drawn.chip, first })}`);
    assert.ok(first.left >= drawn.chip.right - 1, 'beside the chip');
    const width = drawn.contentRight - drawn.contentLeft;
    assert.ok(first.right - drawn.contentLeft > width * 0.8, `the first line is filled word by word: ${first.right - drawn.contentLeft} of ${width}`);
    const tops = new Set(drawn.lines.map((line) => Math.round(line.top)));
    assert.ok(tops.size >= 2, 'and the rest wraps onto the lines below');
  });

  it('keeps the newest message in view when a picture above it finishes loading', async () => {
    const { session } = app;
    await waitFor(() => session.executeScript(`return document.getElementById('message-row-3').textContent.includes('Loading…');`), {
      what: "the picture's placeholder",
    });
    const before = await settledEnd(session);
    assert.equal(before.lastId, 4);
    assertEndInView(before, 'before the picture');
    await waitFor(async () => (await server.control('GET', '/script/held')).held > 0, { what: 'the picture request to be held' });
    await server.control('POST', '/script/release');
    await waitFor(
      () =>
        session.executeScript(
          `const img = document.querySelector('#message-row-3 img[src^="blob:"]'); return !!img && img.complete && img.naturalHeight > 0;`,
        ),
      { what: 'the picture to load' },
    );
    const state = await settledEnd(session);
    assert.ok(state.scrollHeight > before.scrollHeight + 100, `the picture made the content taller (${before.scrollHeight} -> ${state.scrollHeight})`);
    assertEndInView(state, 'after the picture loaded');
  });

  it('keeps the newest message in view when the window gets smaller', async () => {
    const { session } = app;
    const rect = await session.getWindowRect();
    // At the end, whatever an earlier step left.
    await session.executeScript(`const list = document.querySelector('[data-message-list]'); list.scrollTop = list.scrollHeight;`);
    const before = await settledEnd(session);
    assertEndInView(before, 'before');
    try {
      await session.command('POST', '/window/rect', { width: rect.width - 200, height: rect.height - 250 });
      const state = await waitFor(
        async () => {
          const current = await settledEnd(session);
          return current.clientHeight < before.clientHeight - 100 ? current : null;
        },
        { timeoutMs: 15_000, what: 'the list to get smaller' },
      );
      assertEndInView(state, 'after the window got smaller');
    } finally {
      await session.command('POST', '/window/rect', { width: rect.width, height: rect.height });
    }
  });

  it('shows a GIF starred in the picker starred in its row; the row\'s star takes it back', async () => {
    const { session } = app;
    const savedUrls = () =>
      session.executeScript(`return window.__VOSTRAL_TEST__.identity().identity.favGifs.map((gif) => gif.gifFullUrl);`);
    await session.click(
      await waitFor(() => session.findElements('[data-chat-input] button[title="Send a GIF"]').then((f) => f[0] ?? null), {
        what: 'the GIF button',
      }),
    );
    const tile = await waitFor(() => session.findElements('[data-gif-picker] [data-gif-id]').then((f) => f[0] ?? null), {
      timeoutMs: 10_000,
      what: 'the trending GIFs',
    });
    const gifId = await session.executeScript('return arguments[0].dataset.gifId;', [tile]);
    const star = await waitFor(
      async () => {
        await session.executeScript(
          `arguments[0].dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }));`,
          [tile],
        );
        return (await session.findElements(`[data-gif-id="${gifId}"] button[aria-label="Add to favourites"]`))[0] ?? null;
      },
      { what: "the tile's star" },
    );
    await session.click(star);
    await waitFor(async () => (await savedUrls()).length === 1, { what: 'the GIF to be saved' });
    const [fullUrl] = await savedUrls();
    // Picking it sends it to the channel.
    await session.click(tile);
    // The row of the server's message (the copy shown while it was on its way gives way to it).
    const starButton = () =>
      session.executeScript(
        `const views = [...document.querySelectorAll('[data-message-list] [data-message-id]:not([data-message-status]) [data-gif-view]')]
           .filter((v) => v.querySelector('img').getAttribute('src') === arguments[0]);
         return views.length ? views[views.length - 1].querySelector('button') : null;`,
        [fullUrl],
      );
    const rowStar = async () => {
      const button = await starButton();
      if (!button) return null;
      const [pressed, label] = await Promise.all([
        session.getElementAttribute(button, 'aria-pressed'),
        session.getElementAttribute(button, 'aria-label'),
      ]);
      return { pressed, label };
    };
    const shown = await waitFor(rowStar, { timeoutMs: 15_000, what: 'the GIF in its row' });
    assert.deepEqual(shown, { pressed: 'true', label: 'Remove from favourites' });
    await session.click(await starButton());
    await waitFor(async () => (await savedUrls()).length === 0, { what: 'the favourite to go' });
    assert.deepEqual(await rowStar(), { pressed: 'false', label: 'Add to favourites' });
  });
});
