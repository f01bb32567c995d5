// The update banners in the real program. The chat server's update runs from the banner and from
// the server's header menu against the test chat server's scripted restart: the banner says
// "Server updated" only once the server runs another version than the one read before the
// request. The program's own update is offered by a local HTTPS release feed (the updater test
// build, as in updater.test.mjs): the banner offers it, an install that finds no release any more
// returns to the offer, and "Install & Restart" installs the new build and ends the program.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { seedIdentity, stopApp } from './lib/profiles.mjs';
import { startServerSession, stopServerSession } from './lib/serverSession.mjs';
import { elementWithText, hooksReady, launch, mainShown, serverHeaderMenu } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

/** The text of the one update banner (null when none shows). */
const bannerText = (session) =>
  session.executeScript(`return document.querySelector('[data-banner]:not([data-banner="insecure"]) [data-banner-text]')?.textContent ?? null;`);

function bannerReads(session, text, { timeoutMs = 20_000 } = {}) {
  return waitFor(async () => ((await bannerText(session)) === text ? text : null), { timeoutMs, what: `the banner "${text}"` });
}

async function bannerButton(session, label) {
  const button = await waitFor(() => elementWithText(session, '[data-banner] button', label), { what: `the banner button "${label}"` });
  await session.click(button);
}

describe('chat server update', () => {
  const keys = makeKeys();
  let server;
  let app;

  const statusReads = async (since) =>
    (await server.log(since)).filter((e) => e.kind === 'http' && e.method === 'GET' && e.path === '/admin/update-status');
  const restartRequests = async (since) =>
    (await server.log(since)).filter((e) => e.kind === 'http' && e.method === 'POST' && e.path === '/admin/update-and-restart');

  /** Offers `latest` and shows the page afresh, so the banner reads the new offer. */
  async function offer(script) {
    await server.control('POST', '/server-update', { updateAvailable: true, restartDelayMs: null, ...script });
    await app.session.executeScript('location.reload();');
    await hooksReady(app.session);
  }

  before(async () => {
    ({ server, app } = await startServerSession(keys, {
      server: { demo: true },
      seed: { members: [{ publicKey: keys.publicKey, username: 'Robin', role: 'owner' }] },
      prepare: (started) =>
        started.control('POST', '/server-update', { currentVersion: '1.0.0', latestVersion: '1.1.0', updateAvailable: true, restartDelayMs: null }),
    }));
  });

  after(() => stopServerSession({ server, app }));

  it('runs from the banner through the restart to "Server updated", which Dismiss hides', async () => {
    const { session } = app;
    await bannerReads(session, 'Server update available — v1.1.0');
    const cursor = await server.logCursor();
    await bannerButton(session, 'Update Server');
    await bannerReads(session, 'Updating server… — v1.1.0');
    await waitFor(async () => (await restartRequests(cursor)).length === 1, { what: 'the update-and-restart request' });
    // While the server restarts its status reads fail; the banner keeps waiting.
    await waitFor(async () => (await statusReads(cursor)).some((e) => e.status === 503), { what: 'a poll during the restart' });
    assert.equal(await bannerText(session), 'Updating server… — v1.1.0');
    assert.equal(await elementWithText(session, '[data-banner] button', 'Update Server'), null);
    await server.control('POST', '/server-update/finish-restart');
    await bannerReads(session, 'Server updated — now running v1.1.0');
    await bannerButton(session, 'Dismiss');
    await waitFor(async () => (await bannerText(session)) === null, { what: 'no update banner' });
    assert.equal((await restartRequests(cursor)).length, 1);
  });

  it('runs from the header menu, whose entry reads "Updating Server…" meanwhile', async () => {
    const { session } = app;
    await offer({ latestVersion: '1.2.0' });
    await bannerReads(session, 'Server update available — v1.2.0');
    const cursor = await server.logCursor();
    await serverHeaderMenu(session, 'Update Server');
    await bannerReads(session, 'Updating server… — v1.2.0');
    await waitFor(async () => (await restartRequests(cursor)).length === 1, { what: 'the update-and-restart request' });
    await waitFor(async () => {
      const open = await session.executeScript(`return !!document.querySelector('[role="menu"]');`);
      if (!open) await session.click((await session.findElements('[data-server-header]'))[0]);
      return elementWithText(session, '[role="menu"] [role="menuitem"]', 'Updating Server…');
    }, { what: 'the menu entry "Updating Server…"' });
    await session.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    await server.control('POST', '/server-update/finish-restart');
    await bannerReads(session, 'Server updated — now running v1.2.0');
    await bannerButton(session, 'Dismiss');
  });

  it('never says "Server updated" when the version before the request could not be read', async () => {
    const { session } = app;
    await offer({ latestVersion: '1.3.0' });
    await bannerReads(session, 'Server update available — v1.3.0');
    // The next status read, the one just before the request, fails.
    await server.control('POST', '/script', { method: 'GET', path: '/admin/update-status', status: 503, body: { error: 'busy' }, times: 1 });
    const cursor = await server.logCursor();
    await bannerButton(session, 'Update Server');
    await waitFor(async () => (await restartRequests(cursor)).length === 1, { what: 'the update-and-restart request' });
    await server.control('POST', '/server-update/finish-restart');
    const finished = await server.logCursor();
    // Two polls read the new version (which offers no update any more, so the server's row goes):
    // no "Server updated" banner, and the update still counts as running.
    await waitFor(async () => (await statusReads(finished)).filter((e) => e.status === 200).length >= 2, {
      timeoutMs: 20_000,
      what: 'two polls after the restart',
    });
    assert.equal(await bannerText(session), null);
    await waitFor(async () => {
      const open = await session.executeScript(`return !!document.querySelector('[role="menu"]');`);
      if (!open) await session.click((await session.findElements('[data-server-header]'))[0]);
      return elementWithText(session, '[role="menu"] [role="menuitem"]', 'Updating Server…');
    }, { what: 'the menu entry "Updating Server…"' });
  });
});

const UPDATE_BINARY = process.env.VOSTRAL_UPDATE_TEST_BINARY;
const CA_FILE = process.env.VOSTRAL_UPDATE_TEST_CA;
const PORT = 47321;
// The port and the certificate authority file are fixed in the updater test build.
// lanes: exclusive release-feed
const FEED = '/feed/1.12.2/deb/latest.json';
const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../fixtures/updater');

function makeCertificates(dir) {
  const run = (args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  run(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Vostral test CA']);
  run(['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost']);
  writeFileSync(join(dir, 'san.ext'), 'subjectAltName=DNS:localhost,IP:127.0.0.1\n');
  run(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'server.pem',
    '-days', '2', '-extfile', 'san.ext']);
  return { key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')), ca: join(dir, 'ca.pem') };
}

describe('program update from the banner', { skip: !UPDATE_BINARY || !CA_FILE ? 'the updater test build is not configured' : false }, () => {
  const keys = makeKeys();
  let feedServer;
  let routes = {};
  let work;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'vostral-update-flow-'));
    const certs = makeCertificates(work);
    copyFileSync(certs.ca, CA_FILE);
    feedServer = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
      const route = routes[new URL(req.url, 'https://localhost').pathname];
      if (!route) res.writeHead(404).end();
      else res.writeHead(route.status).end(route.status === 204 ? undefined : route.body);
    });
    await new Promise((done) => feedServer.listen(PORT, '127.0.0.1', done));
  });

  after(async () => {
    await new Promise((done) => feedServer?.close(done) ?? done());
    clearCredential('identity');
  });

  it('offers the release, returns to the offer when it is gone at install, then installs it and ends', async () => {
    // The "new version": a small program that records that it started.
    const marker = join(work, 'next-started');
    const source = join(work, 'next.c');
    writeFileSync(source, `#include <stdio.h>\nint main(void) { FILE* f = fopen("${marker}", "w"); fclose(f); return 0; }\n`);
    const next = join(work, 'next');
    execFileSync('gcc', ['-O1', '-o', next, source]);
    execFileSync('minisign', ['-S', '-s', join(fixtures, 'throwaway-test-key.key'), '-m', next, '-x', `${next}.minisig`, '-t', 'vostral test release'],
      { stdio: ['ignore', 'ignore', 'inherit'] });
    const signature = readFileSync(`${next}.minisig`).toString('base64');
    const release = { status: 200, body: JSON.stringify({ version: '1.13.0', url: `https://localhost:${PORT}/next`, signature }) };
    routes = { [FEED]: release, '/next': { status: 200, body: readFileSync(next) } };

    const profile = await seedIdentity(keys);
    const copy = join(mkdtempSync(join(work, 'app-')), 'vostral');
    copyFileSync(UPDATE_BINARY, copy);
    execFileSync('chmod', ['755', copy]);
    const app = await launch({ binary: copy, env: profile.env });
    try {
      await mainShown(app.session);
      const { session } = app;
      await bannerReads(session, 'Update available — v1.13.0', { timeoutMs: 30_000 });

      // The feed no longer offers it when the install asks again: the offer comes back.
      routes = { ...routes, [FEED]: { status: 204, body: '' } };
      await bannerButton(session, 'Install & Restart');
      await bannerReads(session, 'Update available — v1.13.0');
      await waitFor(() => elementWithText(session, '[data-banner] button', 'Install & Restart'), { what: 'the install button again' });
      assert.equal(app.program.child.exitCode, null);

      routes = { ...routes, [FEED]: release };
      await bannerButton(session, 'Install & Restart');
      const { code } = await app.program.waitForExit(30_000);
      assert.equal(code, 0);
      assert.ok(readFileSync(copy).equals(readFileSync(next)), 'the executable was replaced');
      await waitFor(() => existsSync(marker), { what: 'the new program to start' });
    } finally {
      await stopApp(app);
    }
  });
});
