// Server administration in the real program against the test chat server: the owner opens the
// server settings from the server's header menu and from the rail's server menu, switches a
// moderation setting (the request reaches the server) and reads the audit log; a failed audit
// load shows its error and a retry;
// a member holding only the audit-log permission sees only that section; join requests are
// approved from their sheet.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { clickText, elementWithText, serverHeaderMenu, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const ALL_SECTIONS = ['Integrations', 'Moderation', 'Channels', 'Arrange Channels', 'Roles', 'Members & Roles', 'Audit Log'];

/** The section buttons of the settings dialog, once they read `labels`. */
function navReads(session, labels) {
  return waitFor(
    async () => {
      const shown = await session.executeScript(`return [...document.querySelectorAll('[data-settings-nav]')].map((b) => b.textContent.trim());`);
      return JSON.stringify(shown) === JSON.stringify(labels) ? shown : null;
    },
    { timeoutMs: 15_000, what: `the sections ${labels.join(', ')}` },
  );
}

describe('server administration', () => {
  const keys = makeKeys();
  const uma = makeKeys();
  let server;
  let app;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: { members: [{ publicKey: keys.publicKey, username: 'Robin', role: 'owner' }] },
    }));
  });

  after(() => stopServerSession({ server, app }));

  it('the owner opens the settings from the header menu, switches a setting and sees it in the audit log', async () => {
    const { session } = app;
    await serverHeaderMenu(session, 'Server Settings');
    await navReads(session, ALL_SECTIONS);
    await waitForText(session, 'GIF API Key (Klipy)');

    await clickText(session, '[data-settings-nav]', 'Moderation');
    const cursor = await server.logCursor();
    const toggle = await waitFor(
      () =>
        session.executeScript(
          `const s = document.querySelector('[data-setting-switch="dmsDisabled"]');
           return s && s.getAttribute('aria-checked') === 'false' && getComputedStyle(s).opacity === '1' ? s : null;`,
        ),
      { what: 'the loaded "Disable direct messages" switch' },
    );
    await session.click(toggle);
    await waitForText(session, 'Saved!');
    const patches = (await server.log(cursor)).filter((e) => e.method === 'PATCH' && e.path === '/server-settings');
    assert.deepEqual(patches.map((e) => e.body), [{ dmsDisabled: true }]);
    await waitForText(session, 'New direct messages sent through this server are refused.');

    await clickText(session, '[data-settings-nav]', 'Audit Log');
    await waitForText(session, 'Robin changed a server setting (dmsDisabled: false → true)');
  });

  it("the rail's server menu opens the same dialog, which Escape closes", async () => {
    const { session } = app;
    await session.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    await waitFor(() => session.executeScript(`return !document.querySelector('[data-server-settings]');`), { what: 'the dialog closed' });
    await waitFor(
      async () => {
        await session.executeScript(
          `const icon = document.querySelector('button[aria-label="Main"]');
           if (!icon) return;
           const box = icon.getBoundingClientRect();
           icon.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));`,
        );
        const entry = await elementWithText(session, '[role="menu"] [role="menuitem"]', 'Server Settings');
        if (!entry) return false;
        await session.click(entry);
        return true;
      },
      { timeoutMs: 15_000, what: '"Server Settings" in the rail menu' },
    );
    await navReads(session, ALL_SECTIONS);
    await clickText(session, '[data-settings-nav]', 'Audit Log');
    await waitForText(session, 'Robin changed a server setting (dmsDisabled: false → true)');
  });

  it('a failed audit load says so and loads on Retry', async () => {
    const { session } = app;
    await server.script({ method: 'GET', path: '/history', status: 500, body: { error: 'down' }, times: 1 });
    await clickText(session, '[data-settings-nav]', 'Moderation');
    await clickText(session, '[data-settings-nav]', 'Audit Log');
    await waitForText(session, 'Could not load the audit log.');
    const text = await session.executeScript('return document.querySelector("[data-audit-log]").innerText;');
    assert.ok(!text.includes('Nothing logged yet.'), text);
    await clickText(session, '[data-audit-log] button', 'Retry');
    await waitForText(session, 'Robin changed a server setting (dmsDisabled: false → true)');
  });

  it('a member holding only the audit-log permission sees only the Audit Log', async () => {
    const { session } = app;
    await server.seed({ members: [{ publicKey: keys.publicKey, role: 'member', permissions: ['view_audit_log'] }] });
    await server.emit({ type: 'ROLES_UPDATED' }, keys.publicKey);
    await navReads(session, ['Audit Log']);
    await session.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    await waitFor(() => session.executeScript(`return !document.querySelector('[data-server-settings]');`), { what: 'the dialog closed' });
    await serverHeaderMenu(session, 'Server Settings');
    await navReads(session, ['Audit Log']);
    await waitForText(session, 'Robin changed a server setting (dmsDisabled: false → true)');
    const labels = await session.executeScript(`return document.querySelector('[data-server-settings]').innerText;`);
    assert.ok(!labels.includes('Integrations'), labels);
    await session.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
  });

  it('join requests are listed in their sheet and approved there', async () => {
    const { session } = app;
    await server.seed({
      members: [{ publicKey: keys.publicKey, role: 'member', permissions: ['view_join_requests', 'approve_members'] }],
      pending: [{ publicKey: uma.publicKey, username: 'Uma' }],
    });
    await server.emit({ type: 'ROLES_UPDATED' }, keys.publicKey);
    await serverHeaderMenu(session, 'View Join Requests');
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-join-request="${uma.publicKey}"]');`), { what: 'the request of Uma' });
    await clickText(session, `[data-join-request="${uma.publicKey}"] button`, 'Approve');
    await waitForText(session, 'No pending requests');
    const state = await server.state();
    assert.ok(state.members.some((m) => m.publicKey === uma.publicKey), 'Uma is a member');
    assert.deepEqual(state.pending, []);
  });
});
