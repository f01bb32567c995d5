// One server cannot take the program's whole local storage, in the real program: a "/members"
// answer of about 4 MB is not kept (a server's copies have a budget), and when copies left from
// before fill the storage anyway, the user's own bug-report draft makes room for itself; typed
// afterwards, it comes back whole after a restart.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startProgram, startWithIdentity, stopApp } from './lib/profiles.mjs';
import { elementWithText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const SHEET = '[role="dialog"][aria-label="Report a Bug"]';
const input = (field) => `${SHEET} [data-bug-report-input="${field}"]`;
const DESCRIPTION = 'The window closes when I press Enter twice. '.repeat(40).slice(0, 1_488);

async function openBugReport(session) {
  const bug = await waitFor(() => session.findElements('[data-main-title-bar] button[aria-label="Report a bug"]').then((found) => found[0] ?? null), {
    timeoutMs: 20_000,
    what: 'the title bar bug button',
  });
  await session.click(bug);
  await waitFor(() => session.findElements(input('title')).then((found) => found.length > 0), { what: 'the bug-report form' });
}

function draftFields(session) {
  return session.executeScript(
    `const sheet = document.querySelector(arguments[0]);
     return { title: sheet.querySelector('[data-bug-report-input="title"]').value, description: sheet.querySelector('[data-bug-report-input="description"]').value };`,
    [SHEET],
  );
}

describe('local storage and a hostile server', () => {
  const keys = makeKeys();
  let chat;
  let app;

  before(async () => {
    chat = await startChatServer({ demo: true });
    await chat.seed({ members: [{ publicKey: keys.publicKey, username: 'Robin' }] });
    const member = (i) => ({ publicKey: `k${i}`.padEnd(43, 'x'), username: `member ${i} `.padEnd(1000, '.'), role: 'member' });
    await chat.script({ method: 'GET', path: '/members', status: 200, times: null, body: Array.from({ length: 4_000 }, (_, i) => member(i)) });
    app = await startWithIdentity(keys, { servers: [{ id: 'main', name: 'Main', url: chat.url }], activeServerUrl: chat.url });
  });

  after(async () => {
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  it('keeps the user\'s draft whole across a restart after a server sent a storage-sized member list', async () => {
    const { session } = app;
    const membersKey = `members-cache:${keys.publicKey}:${chat.url}`;
    await waitFor(() => session.executeScript('return (window.__VOSTRAL_TEST__.useAppStore.getState().members[arguments[0]] ?? []).length >= 4000;', [chat.url]), {
      timeoutMs: 30_000,
      what: 'the 4,000 members',
    });
    assert.equal(await session.executeScript('return localStorage.getItem(arguments[0]);', [membersKey]), null, 'the member list is not kept');

    // A copy an earlier version could have kept, filling the storage up to a few hundred bytes.
    const leftover = `members-cache:${keys.publicKey}:https://old.example`;
    const free = await session.executeScript(
      `const key = arguments[0];
       let low = 0;
       let high = 6 * 1024 * 1024;
       while (high - low > 64) {
         const mid = Math.floor((low + high) / 2);
         try { localStorage.setItem(key, 'x'.repeat(mid)); low = mid; } catch { high = mid; }
       }
       localStorage.setItem(key, 'x'.repeat(low));
       return high - low;`,
      [leftover],
    );
    assert.ok(free <= 128, `${free} bytes left`);

    await openBugReport(session);
    const [title] = await session.findElements(input('title'));
    await session.sendKeys(title, 'Lost draft');
    const [description] = await session.findElements(input('description'));
    await session.sendKeys(description, DESCRIPTION);
    await waitFor(async () => (await draftFields(session)).description === DESCRIPTION, { what: 'the description typed' });

    const { profile } = app;
    await stopApp(app);
    app = await startProgram(profile);
    await openBugReport(app.session);
    const restored = await waitFor(async () => {
      const now = await draftFields(app.session);
      return now.title !== '' ? now : null;
    }, { what: 'the draft after the restart' });
    assert.deepEqual(restored, { title: 'Lost draft', description: DESCRIPTION });
    assert.equal(await app.session.executeScript('return localStorage.getItem(arguments[0]);', [leftover]), null, 'the leftover copy made room');
    const cancel = await elementWithText(app.session, `${SHEET} button`, 'Cancel');
    await app.session.click(cancel);
  });
});
