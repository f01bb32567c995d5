// The settings sheet and the key-binding editor in the real program: the sheet's rows, launch on
// start-up writing and removing the session's autostart entry, the identity file exported from
// the sheet, and a shortcut recorded in the editor that then works, saved to the controls file
// and read back.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { makeKeys, openIdentityFile } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { clickButton, elementWithText, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const CTRL = '\uE009';
const ALT = '\uE00A';
const NULL_KEY = '\uE000';
const ESCAPE = '\uE00C';
const COMPOSER = '[data-chat-input] textarea';

/** Presses a button found by its text inside the element matching `scope`. */
async function pressIn(session, scope, text) {
  const button = await waitFor(() => elementWithText(session, `${scope} button`, text), { what: `"${text}" in ${scope}` });
  await session.click(button);
}

function chips(session) {
  return session.executeScript(`return [...document.querySelectorAll('[data-key-binding-chip]')].map((e) => e.textContent);`);
}

function storedBindings(session) {
  return session.executeScript(`return JSON.parse(localStorage.getItem('key-bindings'));`);
}

async function openSettings(session) {
  const gear = await waitFor(() => session.findElements('[aria-label="Settings"]').then((found) => found[0] ?? null), {
    timeoutMs: 20_000,
    what: 'the settings button',
  });
  await session.click(gear);
  await waitFor(() => session.findElements('[data-settings-rows]').then((found) => found.length > 0), { what: 'the settings sheet' });
}

async function closeSheet(session) {
  await session.executeScript(`document.querySelector('[data-sheet-backdrop]').click();`);
  await waitFor(() => session.findElements('[data-sheet-backdrop]').then((found) => found.length === 0), { what: 'the sheet closed' });
}

async function openKeyEditor(session) {
  const button = await waitFor(
    () => session.findElements('[data-main-title-bar] button[aria-label="Keyboard shortcuts"]').then((found) => found[0] ?? null),
    { what: 'the title bar key-binding button' },
  );
  await session.click(button);
  await waitFor(() => session.findElements('[data-key-bindings-editor]').then((found) => found.length > 0), { what: 'the key-binding editor' });
}

describe('settings and key bindings', () => {
  const keys = makeKeys();
  const blocked = makeKeys();
  let server;
  let app;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: {
        members: [
          { publicKey: keys.publicKey, username: 'Robin', role: 'member' },
          { publicKey: blocked.publicKey, username: 'Pest', role: 'member' },
        ],
        blocks: [{ blocker: keys.publicKey, blocked: blocked.publicKey }],
      },
    }));
  });

  after(() => stopServerSession({ server, app }));

  it('shows the rows in order; launch on start-up writes and removes the autostart entry', async () => {
    const { session, profile } = app;
    await openSettings(session);
    const labels = await session.executeScript(
      `return [...document.querySelectorAll('[data-settings-row] [data-settings-label]')].map((e) => e.textContent);`,
    );
    assert.deepEqual(labels, [
      'WebClient Version',
      'App Version',
      'Username',
      'Nickname (this server)',
      'Public Key',
      'Mobile Device',
      'Blocked Users',
      'Identity File',
      'Mention Sound',
      'Launch on Startup',
      'Caret Color',
      'Font',
      'Motion',
    ]);
    await waitFor(
      () => session.executeScript(`return /1\\.\\d+\\.\\d+/.test(document.querySelector('[data-settings-row="app-version"]').textContent);`),
      { what: 'the host version' },
    );

    const entry = join(profile.env.XDG_CONFIG_HOME, 'autostart', 'Vostral.desktop');
    assert.equal(existsSync(entry), false);
    await pressIn(session, '[data-settings-row="launch-on-startup"]', '○ Off');
    await waitFor(() => existsSync(entry), { what: 'the autostart entry' });
    assert.match(readFileSync(entry, 'utf8'), /^Exec=/m);
    await pressIn(session, '[data-settings-row="launch-on-startup"]', '● On');
    await waitFor(() => !existsSync(entry), { what: 'the autostart entry removed' });
    await closeSheet(session);
  });

  it('exports the identity file only with a passphrase of 4 characters or more, and it opens with the passphrase', async () => {
    const { session, profile } = app;
    await openSettings(session);
    const row = '[data-settings-row="identity-file"]';
    await pressIn(session, row, 'Export');
    const [first, second] = await session.findElements(`${row} input[type="password"]`);
    await session.sendKeys(first, 'abc');
    await session.sendKeys(second, 'abc');
    await pressIn(session, row, 'Download');
    await waitForText(session, 'Passphrase must be at least 4 characters');
    await session.sendKeys(first, 'd');
    await session.sendKeys(second, 'd');
    await pressIn(session, row, 'Download');
    const fileName = join(profile.downloads, 'vostral-identity-Robin.json');
    await waitFor(() => existsSync(fileName), { timeoutMs: 15_000, what: 'the exported identity file' });
    const file = JSON.parse(readFileSync(fileName, 'utf8'));
    assert.equal(file.publicKey, keys.publicKey);
    const opened = openIdentityFile(file, 'abcd');
    assert.deepEqual(new Uint8Array(opened.pkcs8), keys.pkcs8);
    await closeSheet(session);
  });

  it('lists the blocked users with their server and unblocks them there', async () => {
    const { session } = app;
    await openSettings(session);
    await pressIn(session, '[data-settings-row="blocked-users"]', 'Manage');
    await waitFor(() => elementWithText(session, '[data-blocked-user]', 'PestMainUnblock'), { what: 'the blocked user' });
    await pressIn(session, '[data-blocked-user]', 'Unblock');
    await waitForText(session, 'No blocked users.');
    const state = await server.state();
    assert.deepEqual(state.blocks, []);
    await session.executeScript(`document.querySelector('[data-dialog-backdrop]').click();`);
    await closeSheet(session);
  });

  it('a shortcut recorded in the editor works; plain keys are refused; the controls file goes out and back in', async () => {
    const { session, profile } = app;
    await waitFor(() => session.executeScript(`return document.querySelectorAll('[data-server-sidebar] [data-channel-id]').length > 1;`), {
      timeoutMs: 20_000,
      what: 'the channel column',
    });
    await session.executeScript(`window.__VOSTRAL_TEST__.root().selectChannel('general');`);
    await waitFor(() => session.executeScript(`return window.__VOSTRAL_TEST__.root().activeChannelId === 'general';`), { what: '#general' });

    await openKeyEditor(session);
    const change = await waitFor(() => elementWithText(session, '[data-key-binding-row="channel:next"] button', 'Change'), { what: 'Change' });
    await session.click(change);
    await session.sendKeys(change, 'a');
    await waitForText(session, 'A shortcut needs Ctrl or Alt, so the key can still be typed.');
    await session.sendKeys(change, `${CTRL}${ALT}j${NULL_KEY}`);
    await waitFor(async () => (await chips(session))[1] === 'Ctrl + Alt + J', { what: 'the new chip' });
    assert.deepEqual((await storedBindings(session))['channel:next'], { ctrl: true, alt: true, shift: false, key: 'j' });

    // Saved to the download folder as the controls file.
    const controls = join(profile.downloads, 'vostral-controls.json');
    rmSync(controls, { force: true });
    await clickButton(session, 'Export');
    await waitFor(() => existsSync(controls) && readFileSync(controls, 'utf8').endsWith('}'), { what: 'the controls file' });
    const exported = JSON.parse(readFileSync(controls, 'utf8'));
    assert.deepEqual(exported, await storedBindings(session));

    // Read back with changes and members of its own: only the known actions and fields are kept.
    const changed = {
      ...exported,
      'channel:next': { ctrl: true, alt: true, shift: false, key: 'm', note: 'x'.repeat(2000) },
      'history:back': null,
      theme: 'light',
    };
    await session.executeScript(
      `const input = document.querySelector('[data-controls-file-input]');
       const transfer = new DataTransfer();
       transfer.items.add(new File([arguments[0]], 'vostral-controls.json', { type: 'application/json' }));
       input.files = transfer.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      [`{"__proto__": {"polluted": true}, ${JSON.stringify(changed).slice(1)}`],
    );
    await waitFor(async () => (await chips(session))[1] === 'Ctrl + Alt + M', { what: 'the imported binding' });
    assert.equal((await chips(session))[3], 'Unbound');
    const stored = await storedBindings(session);
    const storedKeys = await session.executeScript(`return Object.keys(JSON.parse(localStorage.getItem('key-bindings')));`);
    assert.deepEqual(storedKeys, ['channel:prev', 'channel:next', 'channel:nextUnread', 'history:back', 'history:forward', 'nav:toggleLastServer']);
    assert.deepEqual(stored['channel:next'], { ctrl: true, alt: true, shift: false, key: 'm' });

    // The editor closes, and the new shortcut moves to the next channel from inside the composer.
    await session.sendKeys(await session.findElements('[data-key-bindings-editor] button').then((b) => b[0]), ESCAPE);
    await waitFor(() => session.findElements('[data-key-bindings-editor]').then((found) => found.length === 0), { what: 'the editor closed' });
    const composer = await waitFor(() => session.findElements(COMPOSER).then((found) => found[0] ?? null), { what: 'the composer' });
    await session.sendKeys(composer, 'a');
    assert.equal(await session.executeScript(`return document.querySelector(arguments[0]).value;`, [COMPOSER]), 'a');
    await session.sendKeys(composer, `${CTRL}${ALT}m${NULL_KEY}`);
    await waitFor(() => session.executeScript(`return window.__VOSTRAL_TEST__.root().activeChannelId !== 'general';`), {
      what: 'the next channel after the changed shortcut',
    });
  });
});
