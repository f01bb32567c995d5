// Self-update against a local HTTPS release feed with a throwaway certificate authority.
//
// Needs the updater test build (scripts/test.sh makes it): its feed address is
// https://localhost:47321/feed/{{current_version}}/{{bundle_type}}/latest.json, it trusts the CA
// file named by VOSTRAL_UPDATE_TEST_CA besides the system's, verifies releases against the
// throwaway test key of tests/fixtures/updater and records the package kind "deb".
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { waitFor } from './lib/webdriver.mjs';
import { invoke, launch, mainShown } from './lib/vostral.mjs';

const BINARY = process.env.VOSTRAL_UPDATE_TEST_BINARY;
const CA_FILE = process.env.VOSTRAL_UPDATE_TEST_CA;
const PORT = 47321;
// The port and the certificate authority file are fixed in the updater test build.
// lanes: exclusive release-feed
const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../fixtures/updater');

// The throwaway keys have no password, so minisign reads nothing from its standard input and may
// exit before a writer could hand it anything: give it none.
function sign(file, key, { legacy = false } = {}) {
  const signature = `${file}.minisig`;
  execFileSync('minisign', ['-S', ...(legacy ? ['-l'] : []), '-s', join(fixtures, key), '-m', file, '-x', signature,
    '-t', 'vostral test release'], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readFileSync(signature).toString('base64');
}

// The certificate authority and the server certificate for localhost and 127.0.0.1.
function makeCertificates(dir) {
  const run = (args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  run(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Vostral test CA']);
  run(['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost']);
  writeFileSync(join(dir, 'san.ext'), 'subjectAltName=DNS:localhost,IP:127.0.0.1\n');
  run(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'server.pem',
    '-days', '2', '-extfile', 'san.ext']);
  return { key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')), ca: join(dir, 'ca.pem') };
}

describe('self-update', { skip: !BINARY || !CA_FILE ? 'the updater test build is not configured' : false }, () => {
  let server;
  let routes = {};
  const requests = [];
  let work;

  const feed = (body, status = 200) => ({ status, body: typeof body === 'string' ? body : JSON.stringify(body) });

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'vostral-update-'));
    const certs = makeCertificates(work);
    copyFileSync(certs.ca, CA_FILE);
    server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
      requests.push({ url: req.url, accept: req.headers.accept, agent: req.headers['user-agent'] });
      const route = routes[new URL(req.url, 'https://localhost').pathname];
      if (!route) {
        res.writeHead(404, 'Not Found').end();
        return;
      }
      res.writeHead(route.status, route.status === 204 ? 'No Content' : undefined).end(route.status === 204 ? undefined : route.body);
    });
    await new Promise((done) => server.listen(PORT, '127.0.0.1', done));
  });

  after(async () => {
    await new Promise((done) => server?.close(done) ?? done());
  });

  const FEED = '/feed/1.12.2/deb/latest.json';

  // Runs one program (a copy, since an install replaces the executable) and calls `command`.
  async function withProgram(test) {
    const copy = join(mkdtempSync(join(work, 'app-')), 'vostral');
    copyFileSync(BINARY, copy);
    execFileSync('chmod', ['755', copy]);
    const app = await launch({ binary: copy });
    try {
      await mainShown(app.session);
      return await test(app, copy);
    } finally {
      await app.driver.stop().catch(() => {});
      await app.program.stop();
    }
  }

  it('answers null for 204, the same version and a lower one, and asks with the version in the address', async () => {
    await withProgram(async (app) => {
      const cases = [feed('', 204), feed({ version: '1.12.2', url: 'https://localhost:47321/x', signature: 'x' }),
        feed({ version: '1.9.0', url: 'https://localhost:47321/x', signature: 'x' })];
      for (const route of cases) {
        routes = { [FEED]: route };
        assert.deepEqual(await invoke(app.session, 'check_for_update'), ['ok', null]);
        assert.deepEqual(await invoke(app.session, 'install_update'), ['ok', null]);
      }
      const asked = requests.filter((r) => r.url === FEED);
      assert.ok(asked.length >= 6);
      assert.equal(asked[0].accept, 'application/json');
      assert.match(asked[0].agent, /1\.12\.2/);
    });
  });

  it('reports feed failures with their texts', async () => {
    await withProgram(async (app) => {
      routes = { [FEED]: feed('oops', 500) };
      assert.deepEqual(await invoke(app.session, 'check_for_update'), ['err', 'Could not fetch a valid release JSON from the remote']);
      routes = { [FEED]: feed({ version: '2.0.0', signature: 'abc' }) };
      assert.deepEqual(await invoke(app.session, 'check_for_update'), ['err', 'the `url` field was not set on the updater response']);
      routes = { [FEED]: feed({ version: '2.0.0', platforms: { 'windows-x86_64': { url: 'https://localhost:47321/i', signature: 's' } } }) };
      assert.deepEqual(await invoke(app.session, 'check_for_update'), [
        'err',
        ' None of the fallback platforms `["linux-x86_64-deb", "linux-x86_64"]` were found in the response `platforms` object',
      ]);
      routes = { [FEED]: feed({ version: '2.0.0', platforms: { 'linux-x86_64': { url: 'https://localhost:47321/i', signature: 's' } } }) };
      assert.deepEqual(await invoke(app.session, 'check_for_update'), ['ok', '2.0.0']);
      assert.deepEqual(await invoke(app.session, 'plugin:updater|check'), ['ok', '2.0.0']);
    });
  });

  it('refuses a missing download and a release signed with another key, and keeps running', async () => {
    const payload = join(work, 'payload-elf');
    copyFileSync('/bin/true', payload);
    const otherSignature = sign(payload, 'throwaway-other-key.key');
    await withProgram(async (app, copy) => {
      const before = readFileSync(copy);
      routes = { [FEED]: feed({ version: '2.0.0', url: 'https://localhost:47321/missing', signature: otherSignature }) };
      assert.deepEqual(await invoke(app.session, 'install_update'), ['err', '`Download request failed with status: 404 Not Found`']);
      routes = {
        [FEED]: feed({ version: '2.0.0', url: 'https://localhost:47321/payload', signature: otherSignature }),
        '/payload': { status: 200, body: readFileSync(payload) },
      };
      const refused = await invoke(app.session, 'install_update');
      assert.equal(refused[0], 'err');
      assert.match(refused[1], /^(Public key identifier does not match the signature|The signature verification failed)$/);
      assert.ok(readFileSync(copy).equals(before), 'the program file is untouched');
      assert.equal(app.program.child.exitCode, null, 'the program still runs');
    });
  });

  it('installs a signed single-file build, starts it and exits 0', async () => {
    // The "new version": a small program that records how it was started.
    const source = join(work, 'next.c');
    const marker = join(work, 'next-started');
    writeFileSync(source, `#include <stdio.h>\nint main(int c, char** v) { FILE* f = fopen("${marker}", "w"); for (int i = 1; i < c; i++) fprintf(f, "%s\\n", v[i]); fclose(f); return 0; }\n`);
    const next = join(work, 'next');
    execFileSync('gcc', ['-O1', '-o', next, source]);
    for (const legacy of [false, true]) {
      const signature = sign(next, 'throwaway-test-key.key', { legacy });
      const copy = join(mkdtempSync(join(work, 'app-')), 'vostral');
      copyFileSync(BINARY, copy);
      execFileSync('chmod', ['755', copy]);
      const app = await launch({ binary: copy });
      try {
        await mainShown(app.session);
        routes = {
          [FEED]: feed({ version: '1.13.0', notes: 'n', pub_date: '2026-12-01T10:00:00Z', url: 'https://localhost:47321/next', signature }),
          '/next': { status: 200, body: readFileSync(next) },
        };
        app.session.executeScript(`window.__VOSTRAL__.invoke('install_update');`).catch(() => {});
        const { code } = await app.program.waitForExit(30_000);
        assert.equal(code, 0);
        assert.ok(readFileSync(copy).equals(readFileSync(next)), 'the executable was replaced');
        const args = await waitFor(() => existsSync(marker) && readFileSync(marker, 'utf8'), { what: 'the new program to start' });
        assert.equal(args, '--automation\n');
        const download = requests.filter((r) => r.url === '/next').at(-1);
        assert.equal(download.accept, 'application/octet-stream');
      } finally {
        await app.driver.stop().catch(() => {});
        await app.program.stop();
        execFileSync('rm', ['-f', marker]);
      }
    }
  });
});
