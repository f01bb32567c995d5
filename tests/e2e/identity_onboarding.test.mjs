// Creating, importing and recovering an identity in the real program, with the real Secret
// Service and identity-meta.json, and the start-up migrations of stored identities.
import assert from 'node:assert/strict';
import { createPrivateKey } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, describe, it } from 'node:test';

import {
  b64,
  clearCredential,
  freshProfile,
  identityFile,
  makeKeys,
  openIdentityFile,
  secretText,
  verifiesAs,
} from './lib/identityFixtures.mjs';
import { startChatServer } from './lib/chatServer.mjs';
import { clearInput } from './lib/profiles.mjs';
import { clickButton, hooksReady, invoke, launch, mainShown, typeInto, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const SECRET_FIELDS = ['privateKeyB64', 'publicKey', 'encryptionPublicKey', 'encryptionPrivateKeyB64', 'sessionTokens'];

let running = [];

async function start(profile) {
  const app = await launch({ env: profile.env });
  running.push(app);
  await mainShown(app.session);
  await hooksReady(app.session);
  return app;
}

async function stop(app) {
  running = running.filter((a) => a !== app);
  await app.driver.stop().catch(() => {});
  await app.program.stop();
}

/** The gate's current identity as plain data (key bytes reported as presence only). */
function currentIdentity(session) {
  return session.executeScript(
    `const context = window.__VOSTRAL_TEST__ && window.__VOSTRAL_TEST__.identity();
     if (!context) return null;
     const { privateKeyBytes, encryptionPrivateKeyBytes, ...rest } = context.identity;
     return { ...rest, pageHoldsSigningKey: !!privateKeyBytes, pageHoldsEncryptionKey: !!encryptionPrivateKeyBytes };`,
  );
}

/** Waits until the gate has an identity whose keys have left the page. */
function identityInHost(session) {
  return waitFor(
    async () => {
      const identity = await currentIdentity(session);
      return identity && !identity.pageHoldsSigningKey && !identity.pageHoldsEncryptionKey ? identity : null;
    },
    { timeoutMs: 20_000, what: 'an identity whose keys are held by the host' },
  );
}

async function storedSecret(session) {
  const [status, text] = await invoke(session, 'keychain_get', { account: 'identity' });
  assert.equal(status, 'ok', text);
  return text === null ? null : JSON.parse(text);
}

function storedMeta(profile) {
  const file = join(profile.dataDir, 'identity-meta.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

/** The host signs with the key it holds, and the signature verifies as the identity's. */
async function assertHostSignsAs(session, publicKey) {
  const [status, signature] = await invoke(session, 'sign_payload', { payload: 'who holds the key?' });
  assert.equal(status, 'ok', signature);
  assert.equal(verifiesAs(publicKey, 'who holds the key?', signature), true);
}

afterEach(async () => {
  for (const app of running) await stop(app);
});

after(() => clearCredential('identity'));

describe('identity onboarding', () => {
  it('creates an identity that survives a restart with its keys held by the host', async () => {
    clearCredential('identity');
    const profile = freshProfile();
    let app = await start(profile);
    const { session } = app;

    await clickButton(session, 'Create New Identity');
    await typeInto(session, 'input[placeholder="Username..."]', '  Ana Tester ');
    await clickButton(session, 'Next');
    await typeInto(session, 'input[placeholder="Passphrase..."]', 'abc');
    await typeInto(session, 'input[placeholder="Confirm passphrase..."]', 'abd');
    await clickButton(session, 'Create Identity');
    await waitForText(session, 'Passphrases do not match');
    await clickButton(session, 'Back');
    await clickButton(session, 'Next');
    await typeInto(session, 'input[placeholder="Passphrase..."]', 'abc');
    await typeInto(session, 'input[placeholder="Confirm passphrase..."]', 'abc');
    await clickButton(session, 'Create Identity');
    await waitForText(session, 'Passphrase must be at least 4 characters');
    await clickButton(session, 'Back');
    await clickButton(session, 'Next');
    await typeInto(session, 'input[placeholder="Passphrase..."]', 'correct horse');
    await typeInto(session, 'input[placeholder="Confirm passphrase..."]', 'correct horse');
    await clickButton(session, 'Create Identity');

    const identity = await identityInHost(session);
    assert.equal(identity.username, 'Ana Tester');
    assert.match(identity.publicKey, /^[A-Za-z0-9_-]{43}$/);
    await assertHostSignsAs(session, identity.publicKey);

    // The identity file was saved where downloads go, and opens with Node's crypto.
    const fileName = join(profile.downloads, 'vostral-identity-Ana Tester.json');
    await waitFor(() => existsSync(fileName), { timeoutMs: 10_000, what: 'the downloaded identity file' });
    const text = readFileSync(fileName, 'utf8');
    assert.match(text, /^\{\n {2}"version": 1,/);
    const file = JSON.parse(text);
    assert.equal(file.publicKey, identity.publicKey);
    const opened = openIdentityFile(file, 'correct horse');
    const derived = createPrivateKey({ key: opened.pkcs8, format: 'der', type: 'pkcs8' }).export({ format: 'jwk' }).x;
    assert.equal(derived, identity.publicKey);

    // The credential entry holds exactly the secret fields; the file holds the rest.
    const secret = await storedSecret(session);
    assert.deepEqual(Object.keys(secret), SECRET_FIELDS);
    assert.equal(secret.privateKeyB64, opened.pkcs8.toString('base64'));
    assert.equal(secret.encryptionPrivateKeyB64, opened.encryptionSecret.toString('base64'));
    assert.deepEqual(storedMeta(profile), { username: 'Ana Tester', pfp: null, servers: [], favGifs: [] });

    await stop(app);
    app = await start(profile);
    const again = await identityInHost(app.session);
    assert.equal(again.publicKey, identity.publicKey);
    assert.equal(again.encryptionPublicKey, identity.encryptionPublicKey);
    assert.equal(await app.session.executeScript('return document.body.innerText.includes("Create New Identity");'), false);
    await assertHostSignsAs(app.session, identity.publicKey);
  });

  it('imports an identity file, with the texts for bad files and passphrases', async () => {
    clearCredential('identity');
    const profile = freshProfile();
    const keys = makeKeys();
    const files = {
      notJson: join(profile.root, 'not-json.json'),
      version2: join(profile.root, 'version-2.json'),
      good: join(profile.root, 'good.json'),
    };
    writeFileSync(files.notJson, 'not json at all');
    writeFileSync(files.version2, JSON.stringify({ ...identityFile(keys, 'pw pw', { username: 'Bo' }), version: 2 }));
    writeFileSync(
      files.good,
      JSON.stringify(identityFile(keys, 'pw pw', { username: 'Bo', servers: [{ id: 's1', name: 'Home', url: 'http://127.0.0.1:9' }] })),
    );
    const app = await start(profile);
    const { session } = app;
    const chooseFile = async (path) => {
      const input = await session.findElement('input[type="file"][accept=".json,application/json"]');
      await session.sendKeys(input, path);
    };

    await clickButton(session, 'Import from file');
    await chooseFile(files.notJson);
    await waitForText(session, 'JSON');
    await chooseFile(files.version2);
    await waitForText(session, 'Invalid identity file format');
    await chooseFile(files.good);
    await waitForText(session, 'Identity: Bo');
    await typeInto(session, 'input[placeholder="Passphrase..."]', 'wrong');
    await clickButton(session, 'Unlock');
    await waitForText(session, 'Wrong passphrase or corrupted identity file');
    await clearInput(session, 'input[placeholder="Passphrase..."]');
    await typeInto(session, 'input[placeholder="Passphrase..."]', 'pw pw');
    await clickButton(session, 'Unlock');

    const identity = await identityInHost(session);
    assert.equal(identity.publicKey, keys.publicKey);
    assert.equal(identity.username, 'Bo');
    assert.deepEqual(identity.servers.map((s) => s.url), ['http://127.0.0.1:9']);
    await assertHostSignsAs(session, keys.publicKey);
    assert.equal((await storedSecret(session)).privateKeyB64, b64(keys.pkcs8));
  });

  it('recovers the identity this computer already holds', async () => {
    clearCredential('identity');
    const profile = freshProfile();
    const app = await start(profile);
    const { session } = app;
    await clickButton(session, 'Recover from this device');
    await waitForText(session, "No identity found in this device's credential store.");

    const keys = makeKeys();
    assert.deepEqual(await invoke(session, 'keychain_set', { account: 'identity', password: secretText(keys) }), [
      'ok',
      null,
    ]);
    assert.deepEqual(
      await invoke(session, 'identity_meta_set', { meta: JSON.stringify({ username: 'Cy', pfp: null, servers: [], favGifs: [] }) }),
      ['ok', null],
    );
    await clickButton(session, 'Recover from this device');
    const identity = await identityInHost(session);
    assert.equal(identity.publicKey, keys.publicKey);
    assert.equal(identity.username, 'Cy');
    await assertHostSignsAs(session, keys.publicKey);
    // The host also holds the encryption secret: it opens an envelope sealed to the identity.
    const [, envelope] = await invoke(session, 'encrypt_dm', {
      recipientPublicKeyB64: keys.encryptionPublicKey,
      plaintext: 'to myself',
    });
    assert.deepEqual(
      await invoke(session, 'decrypt_dm', { senderPublicKeyB64: keys.encryptionPublicKey, envelopeB64: envelope }),
      ['ok', 'to myself'],
    );
  });
});

describe('stored identities from earlier versions', () => {
  it('splits a credential entry that holds the whole identity', async () => {
    clearCredential('identity');
    const profile = freshProfile();
    const keys = makeKeys();
    let app = await start(profile);
    const whole = {
      ...JSON.parse(secretText(keys, { sessionTokens: { 'http://127.0.0.1:9': 'tok-1' } })),
      username: 'Old Layout',
      pfp: null,
      servers: [{ id: 'a', name: 'A', url: 'http://127.0.0.1:9' }],
      favGifs: [],
    };
    await invoke(app.session, 'keychain_set', { account: 'identity', password: JSON.stringify(whole) });
    await stop(app);

    app = await start(profile);
    const identity = await identityInHost(app.session);
    assert.equal(identity.publicKey, keys.publicKey);
    assert.equal(identity.username, 'Old Layout');
    assert.deepEqual(identity.sessionTokens, { 'http://127.0.0.1:9': 'tok-1' });
    const secret = await storedSecret(app.session);
    assert.deepEqual(Object.keys(secret), SECRET_FIELDS);
    const meta = storedMeta(profile);
    assert.equal(meta.username, 'Old Layout');
    assert.deepEqual(meta.servers, whole.servers);
    assert.equal('sessionTokens' in meta, false);
    assert.equal('privateKeyB64' in meta, false);
    await assertHostSignsAs(app.session, keys.publicKey);
  });

  it('moves session tokens out of an older identity-meta.json at the next save', async () => {
    clearCredential('identity');
    const profile = freshProfile();
    const keys = makeKeys();
    let app = await start(profile);
    // Written by a version that kept the tokens in the metadata file, so the entry has none.
    await invoke(app.session, 'keychain_set', { account: 'identity', password: secretText(keys, { sessionTokens: null }) });
    await invoke(app.session, 'identity_meta_set', {
      meta: JSON.stringify({ username: 'Dee', pfp: null, servers: [], favGifs: [], sessionTokens: { 'http://127.0.0.1:9': 'old-token' } }),
    });
    await stop(app);

    app = await start(profile);
    const identity = await identityInHost(app.session);
    assert.deepEqual(identity.sessionTokens, { 'http://127.0.0.1:9': 'old-token' });
    await app.session.executeScript(`window.__VOSTRAL_TEST__.identity().changeCaretColor('#ff00aa');`);
    await waitFor(() => storedMeta(profile)?.caretColor === '#ff00aa', { what: 'the saved metadata' });
    assert.equal('sessionTokens' in storedMeta(profile), false);
    // The credential entry is brought up to date after the metadata file, in the same queue.
    await waitFor(async () => (await storedSecret(app.session)).sessionTokens?.['http://127.0.0.1:9'] === 'old-token', {
      what: 'the token in the credential entry',
    });
  });

  it('gives an identity without an encryption key one at start and tells its servers', async () => {
    clearCredential('identity');
    const profile = freshProfile();
    const keys = makeKeys();
    const chat = await startChatServer({ demo: true });
    const waiting = await startChatServer({ demo: true });
    try {
      await chat.seed({ members: [{ publicKey: keys.publicKey, username: 'Eli' }] });
      let app = await start(profile);
      await invoke(app.session, 'keychain_set', {
        account: 'identity',
        password: secretText(keys, { withEncryption: false }),
      });
      await invoke(app.session, 'identity_meta_set', {
        meta: JSON.stringify({
          username: 'Eli',
          pfp: null,
          servers: [
            { id: 'joined', name: 'Joined', url: chat.url },
            { id: 'waiting', name: 'Waiting', url: waiting.url, pending: true },
          ],
          favGifs: [],
        }),
      });
      await stop(app);

      app = await start(profile);
      const secret = await waitFor(
        async () => {
          const stored = await storedSecret(app.session);
          return stored?.encryptionPublicKey ? stored : null;
        },
        { timeoutMs: 20_000, what: 'the new encryption key in the credential entry' },
      );
      assert.deepEqual(Object.keys(secret), SECRET_FIELDS);
      // The page takes the new key into its identity once the credential entry is written.
      const identity = await waitFor(
        async () => {
          const current = await identityInHost(app.session);
          return current.encryptionPublicKey ? current : null;
        },
        { timeoutMs: 20_000, what: 'the new encryption key in the identity' },
      );
      assert.equal(identity.encryptionPublicKey, secret.encryptionPublicKey);
      // The host holds the new secret: it opens what is sealed to the new public key.
      const [, envelope] = await invoke(app.session, 'encrypt_dm', {
        recipientPublicKeyB64: secret.encryptionPublicKey,
        plaintext: 'new key',
      });
      assert.deepEqual(
        await invoke(app.session, 'decrypt_dm', { senderPublicKeyB64: secret.encryptionPublicKey, envelopeB64: envelope }),
        ['ok', 'new key'],
      );
      // The joined server is told; the server still waiting for approval is not.
      const patch = await waitFor(
        async () => (await chat.log()).find((e) => e.kind === 'http' && e.method === 'PATCH' && e.path === '/profile'),
        { timeoutMs: 15_000, what: 'the profile update at the joined server' },
      );
      assert.equal(patch.body.encryptionPublicKey, secret.encryptionPublicKey);
      assert.equal(patch.publicKey, keys.publicKey);
      assert.equal((await waiting.log()).some((e) => e.kind === 'http' && e.path === '/profile'), false);
    } finally {
      await chat.stop();
      await waiting.stop();
    }
  });

  it('moves an identity from the browser storage key into the credential store', async () => {
    clearCredential('identity');
    const profile = freshProfile();
    const keys = makeKeys();
    let app = await start(profile);
    await waitForText(app.session, 'Create New Identity');
    const serialized = {
      publicKey: keys.publicKey,
      username: 'Browser Era',
      pfp: null,
      servers: [],
      sessionTokens: {},
      favGifs: [],
      encryptionPublicKey: keys.encryptionPublicKey,
      privateKeyB64: b64(keys.pkcs8),
      encryptionPrivateKeyB64: b64(keys.encryptionSecret),
    };
    await app.session.executeScript(`localStorage.setItem('vostral-identity', arguments[0]);`, [JSON.stringify(serialized)]);
    await stop(app);

    app = await start(profile);
    const identity = await identityInHost(app.session);
    assert.equal(identity.publicKey, keys.publicKey);
    assert.equal(identity.username, 'Browser Era');
    assert.equal(await app.session.executeScript(`return localStorage.getItem('vostral-identity');`), null);
    assert.deepEqual(Object.keys(await storedSecret(app.session)), SECRET_FIELDS);
    await assertHostSignsAs(app.session, keys.publicKey);
  });
});
