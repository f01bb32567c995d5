// What a hostile chat server can put into the administration views, in the real program: role
// colours that are CSS of their own (url(...)) never reach a style, so the window fetches nothing
// from them; ten thousand roles are drawn a screenful at a time; names with a right-to-left
// override in the audit log and the Log Browser are drawn isolated, so they cannot reorder the
// words of the line around them; a message of a megabyte in the Log Browser is drawn cut.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';

import { makeKeys } from './lib/identityFixtures.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { clickText, serverHeaderMenu, switchToLabel } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const EVIL = 'evil\u202Egpj';
const at = (second) => new Date(Date.UTC(2026, 0, 2, 10, 0, second)).toISOString();

/** A listener on another loopback address that records what is asked of it. */
async function outsideListener() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(404).end();
  });
  await new Promise((done) => server.listen(0, '127.0.0.2', done));
  return { url: `http://127.0.0.2:${server.address().port}`, requests, close: () => new Promise((done) => server.close(done)) };
}

/**
 * How each element under `scope` whose whole text is `name` is drawn (tag and direction
 * isolation), and whether the words `after` are drawn outside it.
 */
function drawnName(session, scope, name, after) {
  return session.executeScript(
    `const [scope, name, after] = arguments;
     const line = [...document.querySelectorAll(scope)].find((el) => el.textContent.includes(name + after));
     if (!line) return null;
     const holders = [...line.querySelectorAll('*')].filter((el) => el.textContent === name);
     return holders.map((el) => ({ tag: el.tagName.toLowerCase(), unicodeBidi: getComputedStyle(el).unicodeBidi }));`,
    [scope, name, after],
  );
}

describe('a hostile server in the administration views', () => {
  const keys = makeKeys();
  const bob = makeKeys();
  let outside;
  let server;
  let app;

  before(async () => {
    outside = await outsideListener();
    ({ server, app } = await startServerSession(keys, {
      seed: {
        members: [
          { publicKey: keys.publicKey, username: 'Robin', role: 'owner' },
          { publicKey: bob.publicKey, username: 'Bob', role: 'member' },
        ],
        channels: [{ id: 'general', name: 'general', type: 'text' }],
      },
      prepare: async (started) => {
        await started.control('POST', '/audit', {
          entries: [{ id: 'k1', activityName: 'kick', actor: { publicKey: bob.publicKey, username: EVIL }, target: { publicKey: keys.publicKey, username: 'Robin' }, timestamp: at(3) }],
        });
        await started.script({
          method: 'GET',
          path: '/roles',
          status: 200,
          times: null,
          body: [
            { id: 'owner', name: 'Owner', color: '#f1c40f', isBuiltIn: true, display: 'hoist', permissions: [] },
            { id: 'mods', name: 'Mods', color: `url(${outside.url}/role.png)`, display: 'hoist', permissions: [] },
            { id: 'member', name: 'Member', color: '#99aab5', isBuiltIn: true, display: 'none', permissions: [] },
          ],
        });
      },
    }));
  });

  after(async () => {
    await stopServerSession({ server, app });
    await outside?.close();
  });

  const session = () => app.session;

  it('a role colour that is no "#rrggbb" reaches no style: "@" in the composer, the Roles section', async () => {
    await waitFor(
      () => session().executeScript(`return (window.__VOSTRAL_TEST__.useAppStore.getState().roles[arguments[0]] ?? []).some((r) => r.id === 'mods');`, [server.url]),
      { timeoutMs: 15_000, what: 'the roles in the store' },
    );
    await session().executeScript(`window.__VOSTRAL_TEST__.root().selectChannel('general');`);
    const input = await waitFor(() => session().findElements('[data-chat-input] textarea').then((found) => found[0] ?? null), { timeoutMs: 15_000, what: 'the composer' });
    await session().sendKeys(input, '@Mo');
    await waitFor(() => session().executeScript(`return !!document.querySelector('[data-mention-list]')?.textContent.includes('Mods');`), {
      what: 'Mods in the mention list',
    });

    await serverHeaderMenu(session(), 'Server Settings');
    await clickText(session(), '[data-settings-nav]', 'Roles');
    await waitFor(() => session().executeScript(`return !!document.querySelector('[data-role-row="mods"]');`), { timeoutMs: 15_000, what: 'the Mods row' });

    // A picture the page itself asks for from the same listener, after the views above were
    // drawn: once it is asked for, any fetch their styles made has been asked for too.
    await session().executeScript(
      `const probe = document.createElement('div');
       probe.style.cssText = 'width:4px;height:4px;background-image:url(' + arguments[0] + '/probe.png)';
       document.body.appendChild(probe);`,
      [outside.url],
    );
    await waitFor(() => outside.requests.includes('/probe.png'), { what: 'the probe picture asked for' });
    assert.deepEqual(outside.requests, ['/probe.png'], 'nothing but the probe was asked of the outside listener');
  });

  it('the Roles section with ten thousand roles draws only the rows in view', async () => {
    await server.clearScripts();
    const roles = [
      { id: 'owner', name: 'Owner', color: '#f1c40f', isBuiltIn: true, display: 'hoist', permissions: [] },
      ...Array.from({ length: 10_000 }, (_, i) => ({ id: `r${i}`, name: `Role ${i}`, color: '#336699', display: 'none', permissions: [] })),
      { id: 'member', name: 'Member', color: '#99aab5', isBuiltIn: true, display: 'none', permissions: [] },
    ];
    await server.script({ method: 'GET', path: '/roles', status: 200, body: roles });
    await clickText(session(), '[data-settings-nav]', 'Audit Log');
    await clickText(session(), '[data-settings-nav]', 'Roles');
    const drawn = await waitFor(
      () =>
        session().executeScript(
          `const list = document.querySelector('[data-role-list]');
           return list && list.querySelector('[data-role-row="r0"]') ? { rows: list.querySelectorAll('[data-role-row]').length, height: list.scrollHeight } : null;`,
        ),
      { timeoutMs: 30_000, what: 'the role list' },
    );
    assert.ok(drawn.rows <= 20, `${drawn.rows} rows mounted`);
    assert.ok(drawn.height >= 10_002 * 30, `the list is ${drawn.height} px tall`);
    await session().executeScript(`const list = document.querySelector('[data-role-list]'); list.scrollTop = list.scrollHeight;`);
    await waitFor(() => session().executeScript(`return !!document.querySelector('[data-role-list] [data-role-row="member"]');`), { what: 'the last rows after scrolling' });
  });

  it('the audit log draws a name with a direction override isolated from the words around it', async () => {
    await clickText(session(), '[data-settings-nav]', 'Audit Log');
    const drawn = await waitFor(() => drawnName(session(), '[data-audit-entry]', EVIL, ' kicked Robin'), { timeoutMs: 15_000, what: 'the kick entry' });
    assert.deepEqual(drawn, [{ tag: 'bdi', unicodeBidi: 'isolate' }]);
  });

  it("the Log Browser's All and Timeline tabs draw it isolated too; a message of a megabyte is drawn cut", async () => {
    await server.script({
      method: 'GET',
      path: '/log-browser/messages',
      status: 200,
      times: null,
      body: [{ id: 1, channelId: 'general', senderId: bob.publicKey, content: 'word '.repeat(200_000), timestamp: at(2) }],
    });
    await clickText(session(), '[data-audit-log] button', 'Open Log Browser');
    await switchToLabel(session(), 'logbrowser');
    const inAll = await waitFor(() => drawnName(session(), '[data-log-row="activity"]', EVIL, ' kicked Robin'), { timeoutMs: 30_000, what: 'the All tab' });
    assert.deepEqual(inAll, [{ tag: 'bdi', unicodeBidi: 'isolate' }]);
    await clickText(session(), '[data-log-tab]', 'Timeline');
    const inTimeline = await waitFor(
      async () => ((await session().executeScript(`return document.querySelector('[data-log-tab="timeline"]')?.getAttribute('aria-pressed');`)) === 'true' ? drawnName(session(), '[data-log-row="activity"]', EVIL, ' kicked Robin') : null),
      { timeoutMs: 15_000, what: 'the Timeline tab' },
    );
    assert.deepEqual(inTimeline, [{ tag: 'bdi', unicodeBidi: 'isolate' }]);
    await clickText(session(), '[data-log-tab]', 'Messages');
    const line = await waitFor(
      () => session().executeScript(`return document.querySelector('[data-log-tab="messages"]')?.getAttribute('aria-pressed') === 'true' ? (document.querySelector('[data-log-row="message"]')?.textContent ?? null) : null;`),
      { timeoutMs: 15_000, what: 'the Messages tab' },
    );
    assert.ok(line.endsWith('… 996,000 more characters not shown'), line.slice(-80));
    assert.ok(line.length < 4_200, `${line.length} characters drawn`);
    await server.clearScripts();
    await switchToLabel(session(), 'main');
  });
});
