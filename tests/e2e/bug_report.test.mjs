// The bug-report sheet in the real program: opened from the title bar's bug button, its draft kept
// across a closing and a restart, a refused report shown under the form, the fields read-only
// while a report is on its way, and a filed report reaching the bug-report service (the test chat
// server's stand-in) with no Authorization header.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startProgram, startWithIdentity, stopApp } from './lib/profiles.mjs';
import { clickButton, elementWithText, openedAddresses, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const SHEET = '[role="dialog"][aria-label="Report a Bug"]';
const input = (field) => `${SHEET} [data-bug-report-input="${field}"]`;

async function openBugReport(session) {
  const bug = await waitFor(
    () => session.findElements('[data-main-title-bar] button[aria-label="Report a bug"]').then((found) => found[0] ?? null),
    { timeoutMs: 20_000, what: 'the title bar bug button' },
  );
  await session.click(bug);
  await waitFor(() => session.findElements(input('title')).then((found) => found.length > 0), { what: 'the bug-report form' });
}

function fields(session) {
  return session.executeScript(
    `const sheet = document.querySelector(arguments[0]);
     const value = (css) => sheet.querySelector(css).value;
     return {
       title: value('[data-bug-report-input="title"]'),
       name: value('[data-bug-report-field="reporterName"] input'),
       description: value('[data-bug-report-input="description"]'),
     };`,
    [SHEET],
  );
}

async function typeInto(session, css, text) {
  const [element] = await session.findElements(css);
  await session.sendKeys(element, text);
}

async function pressInSheet(session, text) {
  const button = await waitFor(() => elementWithText(session, `${SHEET} button`, text), { what: `"${text}" in the sheet` });
  await session.click(button);
}

async function sheetClosed(session) {
  await waitFor(() => session.findElements(SHEET).then((found) => found.length === 0), { what: 'the sheet closed' });
}

describe('bug report', () => {
  const keys = makeKeys();
  let server;
  let app;

  before(async () => {
    server = await startChatServer({ demo: true });
    await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Robin', role: 'member' }] });
    app = await startWithIdentity(keys, {
      servers: [{ id: 'main', name: 'Main', url: server.url }],
      activeServerUrl: server.url,
    });
    // The report goes to the test server's stand-in in place of the maker's service.
    await app.session.executeScript(`localStorage.setItem('vostral-bug-report-service', arguments[0]);`, [server.url]);
  });

  after(async () => {
    if (app) await stopApp(app);
    if (server) await server.stop();
    clearCredential('identity');
  });

  it('keeps the draft across closing the sheet and a restart, with the user name filled in', async () => {
    await openBugReport(app.session);
    await typeInto(app.session, input('title'), 'Crash on start');
    await typeInto(app.session, input('description'), 'The window closes');
    await pressInSheet(app.session, 'Cancel');
    await sheetClosed(app.session);
    await openBugReport(app.session);
    assert.deepEqual(await fields(app.session), { title: 'Crash on start', name: 'Robin', description: 'The window closes' });
    await pressInSheet(app.session, 'Cancel');

    const { profile } = app;
    await stopApp(app);
    app = await startProgram(profile);
    await openBugReport(app.session);
    await waitFor(async () => (await fields(app.session)).title === 'Crash on start', { what: 'the stored draft after a restart' });
    assert.deepEqual(await fields(app.session), { title: 'Crash on start', name: 'Robin', description: 'The window closes' });
  });

  it('shows a refused report under the form, then files it without credentials and opens the issue', async () => {
    const { session } = app;
    await server.control('POST', '/script', {
      method: 'POST',
      path: '/report-bug',
      status: 500,
      body: { error: 'Tracker is down' },
      times: 1,
    });
    await pressInSheet(session, 'Submit Report');
    await waitForText(session, 'Tracker is down');
    assert.equal((await fields(session)).title, 'Crash on start');

    // Held back by the server, so the sheet can be seen while the report is on its way: nothing
    // typed then could survive the emptying that follows a filed report, so nothing can be typed.
    await server.control('POST', '/script', { method: 'POST', path: '/report-bug', delayMs: 1500, times: 1 });
    await pressInSheet(session, 'Submit Report');
    await waitForText(session, 'Submitting...');
    const readOnly = await session.executeScript(
      `return [...document.querySelectorAll(arguments[0] + ' [data-bug-report-input]')].map((e) => e.readOnly);`,
      [SHEET],
    );
    assert.deepEqual(readOnly, [true, true, true, true]);
    await waitForText(session, 'Thanks — your report was filed!', { timeoutMs: 15_000 });
    const { reports } = await server.control('GET', '/bug-reports');
    assert.equal(reports.length, 1);
    const [report] = reports;
    assert.equal(report.headers.authorization, undefined);
    assert.equal(report.headers.cookie, undefined);
    assert.match(report.headers['content-type'], /^application\/json/);
    assert.deepEqual({ ...report.body, appVersion: undefined }, {
      title: 'Crash on start',
      reporterName: 'Robin',
      description: 'The window closes',
      behaviour: '',
      reproduction: '',
      appVersion: undefined,
      platform: 'linux',
    });
    assert.match(report.body.appVersion, /^\d+\.\d+\.\d+/);
    const sent = (await server.log()).filter((entry) => entry.kind === 'http' && entry.path === '/report-bug' && entry.method === 'POST');
    assert.equal(sent.length, 2);
    for (const entry of sent) assert.equal(entry.headers.authorization, undefined);

    await pressInSheet(session, 'View issue');
    await waitFor(() => openedAddresses().includes(report.issueUrl), { what: 'the issue opened in the browser' });
    await clickButton(session, 'Done');
    await sheetClosed(session);
    await openBugReport(session);
    assert.deepEqual(await fields(session), { title: '', name: 'Robin', description: '' });
  });
});
