// Sheets, dialogs, menus and cards stacked on each other in the real program, with real key and
// pointer input: a member's menu and profile card opened inside the server settings lie above
// them and Escape closes only the topmost of them; Escape over the device-sync QR code (a dialog)
// closes nothing, not even the settings sheet beneath it; the settings sheet is dragged down by
// its grab strip to close, and springs back from a short drag.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { Peer } from './lib/peer.mjs';
import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { clickText, elementWithText, serverHeaderMenu, waitForText } from './lib/vostral.mjs';
import { ELEMENT_KEY, elementReference, waitFor } from './lib/webdriver.mjs';

const ESCAPE = '\uE00C';

/**
 * Whether the element matching `css` is what the user sees at its own centre: the topmost thing
 * drawn there is the element or lies inside it.
 */
function seenOnTop(session, css) {
  return session.executeScript(
    `const element = document.querySelector(arguments[0]);
     if (!element) return false;
     const box = element.getBoundingClientRect();
     const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
     return top !== null && element.contains(top);`,
    [css],
  );
}

/** Waits until the element matching `css` is drawn on top of everything at its centre. */
function waitSeenOnTop(session, css, what) {
  return waitFor(() => seenOnTop(session, css), { what: `${what} to be seen on top` });
}

function present(session, css) {
  return session.executeScript(`return !!document.querySelector(arguments[0]);`, [css]);
}

function waitGone(session, css, what) {
  return waitFor(async () => !(await present(session, css)), { what: `${what} to close` });
}

/** Opens a member row's "⋮" menu in "Members & Roles": the pointer rests on the row, then presses the button. */
async function openMemberMenu(session, publicKey) {
  const row = await waitFor(() => session.findElements(`[data-member-row="${publicKey}"]`).then((found) => found[0] ?? null), {
    timeoutMs: 15_000,
    what: 'the member row',
  });
  await session.performActions([
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: elementReference(row), x: 0, y: 0 }] },
  ]);
  const more = await waitFor(() => session.findElements(`[data-member-row="${publicKey}"] button[title="More actions"]`).then((found) => found[0] ?? null), {
    what: 'the "⋮" button',
  });
  await session.click(more);
  await waitFor(() => elementWithText(session, '[role="menu"] [role="menuitem"]', 'Ban from Server'), { what: 'the member menu' });
}

describe('stacked layers', () => {
  const keys = makeKeys();
  const pat = new Peer('Pat');
  let server;
  let app;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      seed: {
        channels: [{ id: 'general', name: 'general', type: 'text' }],
        members: [
          { publicKey: keys.publicKey, username: 'Robin', role: 'owner' },
          { publicKey: pat.publicKey, username: 'Pat', role: 'member' },
        ],
      },
    }));
  });

  after(async () => {
    pat.close();
    await stopServerSession({ server, app });
  });

  it("a member's menu and card opened in the server settings lie above them; Escape closes the topmost only", async () => {
    const { session } = app;
    await serverHeaderMenu(session, 'Server Settings');
    await clickText(session, '[data-settings-nav]', 'Members & Roles');

    await openMemberMenu(session, pat.publicKey);
    await waitSeenOnTop(session, '[role="menu"]', 'the member menu');
    // One Escape closes the menu and leaves the settings open; the next closes the settings.
    await session.pressKey(ESCAPE);
    await waitGone(session, '[role="menu"]', 'the member menu');
    assert.equal(await present(session, '[data-server-settings]'), true, 'the settings stay open');

    // "Ban from Server" chosen in the menu opens the ban dialog over the settings.
    await openMemberMenu(session, pat.publicKey);
    const ban = await elementWithText(session, '[role="menu"] [role="menuitem"]', 'Ban from Server');
    await session.click(ban);
    await waitForText(session, 'Ban Pat');
    await waitSeenOnTop(session, '[data-moderation-backdrop] + [role="dialog"]', 'the ban dialog');
    assert.equal(await present(session, '[data-server-settings]'), true, 'the settings stay open under the ban dialog');
    await clickText(session, '[data-moderation-backdrop] + [role="dialog"] button', 'Cancel');
    await waitGone(session, '[data-moderation-backdrop]', 'the ban dialog');

    // The member's name opens the profile card, above the settings too.
    await clickText(session, `[data-member-row="${pat.publicKey}"] div`, 'Pat');
    await waitSeenOnTop(session, `[data-profile-card="${pat.publicKey}"]`, 'the profile card');
    await session.pressKey(ESCAPE);
    await waitGone(session, '[data-profile-card]', 'the profile card');
    assert.equal(await present(session, '[data-server-settings]'), true, 'the settings stay open');

    await session.pressKey(ESCAPE);
    await waitGone(session, '[data-server-settings]', 'the server settings');
  });

  it('Escape over the device-sync QR code closes neither it nor the settings sheet beneath', async () => {
    const { session } = app;
    await session.click(await waitFor(() => session.findElements('[aria-label="Settings"]').then((found) => found[0] ?? null), { what: 'the settings button' }));
    await waitFor(() => present(session, '[data-settings-rows]'), { what: 'the settings sheet' });
    await clickText(session, '[data-settings-row="mobile-device"] button', 'Sync via QR');
    await waitFor(() => session.executeScript(`return document.querySelector('[data-sync-code]')?.textContent ?? null;`), {
      timeoutMs: 30_000,
      what: 'the sync code',
    });
    await waitSeenOnTop(session, '[data-device-sync]', 'the QR code');

    await session.pressKey(ESCAPE);
    // The QR dialog is closed by its own button; the sheet beneath must still be there after both.
    await waitSeenOnTop(session, '[data-device-sync]', 'the QR code after Escape');
    const close = await waitFor(
      () => session.executeScript(`return document.querySelector('[data-device-sync]')?.closest('[role="dialog"]')?.querySelector('button[aria-label="Close"]') ?? null;`),
      { what: 'the QR dialog close button' },
    );
    await session.click(close);
    await waitGone(session, '[data-device-sync]', 'the QR dialog');
    assert.equal(await present(session, '[data-settings-rows]'), true, 'the settings sheet stays open');

    await session.pressKey(ESCAPE);
    await waitGone(session, '[data-settings-rows]', 'the settings sheet');
  });

  it('the settings sheet dragged down by its grab strip closes; a short drag springs back', async () => {
    const { session } = app;
    const sheet = '[role="dialog"][aria-label="Settings"]';
    await session.click(await waitFor(() => session.findElements('[aria-label="Settings"]').then((found) => found[0] ?? null), { what: 'the settings button' }));
    await waitFor(() => present(session, '[data-settings-rows]'), { what: 'the settings sheet' });
    const height = await session.executeScript(`return document.querySelector(arguments[0]).offsetHeight;`, [sheet]);

    // Presses on the grab strip, moves straight down by `dy` in three steps and lets go.
    const dragBy = async (dy) => {
      const handle = (await session.findElements(`${sheet} [data-sheet-handle]`))[0];
      assert.ok(handle, 'the grab strip');
      const step = { type: 'pointerMove', origin: 'pointer', x: 0, y: Math.round(dy / 3) };
      await session.performActions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: { [ELEMENT_KEY]: handle[ELEMENT_KEY] }, x: 0, y: 0 },
            { type: 'pointerDown', button: 0 },
            step,
            step,
            step,
            { type: 'pointerUp', button: 0 },
          ],
        },
      ]);
    };

    // An eighth of its height: the sheet comes back to rest and stays open.
    await dragBy(Math.round(height / 8));
    await waitFor(() => session.executeScript(`return getComputedStyle(document.querySelector(arguments[0])).transform === 'none';`, [sheet]), {
      what: 'the sheet to spring back',
    });
    assert.equal(await present(session, '[data-settings-rows]'), true, 'the sheet stays open');

    // Half its height: it closes.
    await dragBy(Math.round(height / 2));
    await waitGone(session, '[data-settings-rows]', 'the settings sheet');
  });
});
