// The Roles section of the server settings in the real program against the test chat server: the
// owner creates a role, names it, grants it a permission and saves; the server holds it just above
// "Member". A change of the roles elsewhere during an edit shows the reload prompt and blocks the
// save until the owner reloads. A custom role is refused a built-in name; the saves reach the
// audit log.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { clickText, serverHeaderMenu, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const STALE_TEXT = 'The roles were changed elsewhere while you were editing.';

/** The role rows' ids in the section, once there are `count` of them. */
function rowIds(session, count) {
  return waitFor(
    async () => {
      const ids = await session.executeScript(`return [...document.querySelectorAll('[data-role-row]')].map((r) => r.getAttribute('data-role-row'));`);
      return ids.length === count ? ids : null;
    },
    { timeoutMs: 15_000, what: `${count} role rows` },
  );
}

/** The element for `css`, once there. */
function element(session, css) {
  return waitFor(async () => (await session.findElements(css))[0] ?? null, { timeoutMs: 15_000, what: css });
}

describe('roles', () => {
  const keys = makeKeys();
  let server;
  let app;

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: {
        members: [{ publicKey: keys.publicKey, username: 'Robin', role: 'owner' }],
        roles: [{ id: 'mods', name: 'Mods', color: '#112233', permissions: ['kick_members'] }],
      },
    }));
  });

  after(() => stopServerSession({ server, app }));

  let helpersId;

  it('the owner creates a role, grants a permission and saves: the server holds it just above Member', async () => {
    const { session } = app;
    await serverHeaderMenu(session, 'Manage Roles');
    await clickText(session, '[data-settings-nav]', 'Roles');
    assert.deepEqual(await rowIds(session, 3), ['owner', 'mods', 'member']);

    await clickText(session, '[data-roles-section] button', 'Add Role');
    const ids = await rowIds(session, 4);
    helpersId = ids[2];
    assert.deepEqual([ids[0], ids[1], ids[3]], ['owner', 'mods', 'member']);
    const name = await element(session, `[data-role-row="${helpersId}"] input:not([type])`);
    await session.executeScript('arguments[0].select();', [name]);
    await session.sendKeys(name, 'Helpers');
    // Leaving the field writes the name into the working list.
    await session.click(await element(session, '[data-roles-section] h2'));
    await session.click(await element(session, '[data-permission="moderate_chat"]'));

    const cursor = await server.logCursor();
    await clickText(session, '[data-roles-section] button', 'Save Changes');
    await waitForText(session, 'Saved!');
    const puts = (await server.log(cursor)).filter((e) => e.method === 'PUT' && e.path === '/roles');
    assert.equal(puts.length, 1);
    const { roles } = await server.state();
    assert.deepEqual(
      roles.map((r) => [r.id, r.name, r.permissions]),
      [
        ['owner', 'Owner', roles[0].permissions],
        ['mods', 'Mods', ['kick_members']],
        [helpersId, 'Helpers', ['moderate_chat']],
        ['member', 'Member', []],
      ],
    );
    // Its own save coming back through "ROLES_UPDATED" is not taken for a change elsewhere.
    const text = await session.executeScript(`return document.querySelector('[data-roles-section]').innerText;`);
    assert.ok(!text.includes(STALE_TEXT), text);
  });

  it('a change of the roles elsewhere during an edit shows the reload prompt and blocks the save', async () => {
    const { session } = app;
    // Helpers is still selected from the save.
    await element(session, `[data-role-details="${helpersId}"]`);
    await session.click(await element(session, '[data-permission="moderate_voice"]'));

    // Another admin adds a role; the server tells everyone.
    await server.seed({
      roles: [
        { id: 'mods', name: 'Mods', color: '#112233', permissions: ['kick_members'] },
        { id: helpersId, name: 'Helpers', color: '#5865f2', permissions: ['moderate_chat'] },
        { id: 'elsewhere', name: 'Made Elsewhere', color: '#445566' },
      ],
    });
    await server.emit({ type: 'ROLES_UPDATED', roles: (await server.state()).roles });
    await waitForText(session, STALE_TEXT);
    const cursor = await server.logCursor();
    const save = await element(session, '[data-roles-save]');
    assert.equal(await session.executeScript('return arguments[0].disabled;', [save]), true);
    await session.executeScript('arguments[0].click();', [save]);
    assert.deepEqual((await server.log(cursor)).filter((e) => e.method === 'PUT'), []);

    await clickText(session, '[data-roles-section] button', 'Reload Roles');
    assert.deepEqual(await rowIds(session, 5), ['owner', 'mods', helpersId, 'elsewhere', 'member']);
    await waitFor(async () => !(await session.executeScript(`return document.body.innerText.includes(${JSON.stringify(STALE_TEXT)});`)), {
      what: 'the prompt gone',
    });
    assert.equal(await session.executeScript(`return document.querySelector('[data-roles-save]').disabled;`), false);
  });
  it('a custom role cannot be saved under a built-in name; the saves are in the audit log', async () => {
    const { session } = app;
    const name = await element(session, '[data-role-row="elsewhere"] input:not([type])');
    await session.executeScript('arguments[0].select();', [name]);
    await session.sendKeys(name, 'member');
    await session.click(await element(session, '[data-roles-section] h2'));
    const cursor = await server.logCursor();
    await clickText(session, '[data-roles-section] button', 'Save Changes');
    await waitForText(session, '“Member” is the name of a built-in role. Pick another name.');
    assert.deepEqual((await server.log(cursor)).filter((e) => e.method === 'PUT'), []);

    await clickText(session, '[data-settings-nav]', 'Audit Log');
    await waitForText(session, 'Robin created role "Helpers"');
    await waitForText(session, 'Robin changed permissions on "Helpers": +moderate_chat');
  });
});
