// The identity commands through the real bridge: the credential store (gnome-keyring in the
// headless session), identity-meta.json, the signing key, direct-message envelopes checked
// against an independent NaCl implementation, and the identity's database.
import assert from 'node:assert/strict';
import { generateKeyPairSync, verify } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import nacl from 'tweetnacl';

import { b64, fromB64 } from './lib/identityFixtures.mjs';
import { invoke, invokeAll, programForSuite } from './lib/vostral.mjs';

const dataDir = () => join(process.env.XDG_DATA_HOME ?? join(process.env.HOME, '.local/share'), 'k-tarn.vostral');

describe('identity commands', () => {
  const app = programForSuite();

  it('keeps credentials in the system store', async () => {
    const account = `account-${Date.now()}`;
    const results = await invokeAll(app.session, [
      ['keychain_get', { account }],
      ['keychain_set', { account, password: 'first' }],
      ['keychain_set', { account, password: 'sécret ✓ 🔑' }],
      ['keychain_get', { account }],
      ['keychain_set', { account: `${account}-empty`, password: '' }],
      ['keychain_get', { account: `${account}-empty` }],
      ['keychain_set', { account: 'a'.repeat(514), password: 'x' }],
      ['keychain_get', { account: 'a'.repeat(514) }],
      ['keychain_set', { account, password: 'p'.repeat(1024 * 1024 + 1) }],
      ['keychain_get', { account }],
      ['keychain_set', { account: `${account}-long`, password: 't'.repeat(64 * 1024) }],
      ['keychain_get', { account: `${account}-long` }],
      ['keychain_get', {}],
    ]);
    assert.deepEqual(results, [
      ['ok', null],
      ['ok', null],
      ['ok', null],
      ['ok', 'sécret ✓ 🔑'],
      ['ok', null],
      ['ok', ''],
      ['err', "Attribute 'user' is longer than platform limit of 513 chars"],
      ['ok', null],
      ['err', "Attribute 'password' is longer than platform limit of 1048576 bytes"],
      ['ok', 'sécret ✓ 🔑'],
      ['ok', null],
      ['ok', 't'.repeat(64 * 1024)],
      ['err', 'invalid args `account` for command `keychain_get`: command keychain_get missing required key account'],
    ]);
  });

  it('stores identity-meta.json byte for byte', async () => {
    const path = join(dataDir(), 'identity-meta.json');
    const meta = JSON.stringify({ username: 'Ünïcode', servers: [] });
    const results = await invokeAll(app.session, [
      ['identity_meta_get', {}],
      ['identity_meta_set', { meta }],
      ['identity_meta_get', {}],
    ]);
    assert.deepEqual(results, [['ok', null], ['ok', null], ['ok', meta]]);
    assert.equal(readFileSync(path, 'utf8'), meta);
    assert.equal(statSync(dataDir()).mode & 0o777, 0o700);
    assert.deepEqual(await invoke(app.session, 'identity_meta_set', { meta: '' }), ['ok', null]);
    assert.deepEqual(await invoke(app.session, 'identity_meta_get'), ['ok', '']);
  });

  it('signs with the loaded key and keeps the old key after a bad load', async () => {
    const first = generateKeyPairSync('ed25519');
    const second = generateKeyPairSync('ed25519');
    const pkcs8 = (pair) => pair.privateKey.export({ type: 'pkcs8', format: 'der' }).toString('base64');
    const payload = 'join:pk:1700000000000 — ünïcode';

    const [signed, badLoad, afterBad, , replaced] = await invokeAll(app.session, [
      ['sign_payload', { payload }],
      ['load_signing_key', { pkcs8B64: `${pkcs8(first).slice(0, 10)}\n${pkcs8(first).slice(10)}` }],
      ['load_signing_key', { pkcs8B64: pkcs8(first) }],
      ['sign_payload', { payload }],
      ['load_signing_key', { pkcs8B64: pkcs8(second) }],
    ]);
    assert.deepEqual(signed, ['err', 'signing key not loaded']);
    assert.deepEqual(badLoad, ['err', 'Invalid symbol 10, offset 10.']);
    assert.deepEqual(afterBad, ['ok', null]);
    assert.deepEqual(replaced, ['ok', null]);

    const [signature] = await invokeAll(app.session, [['sign_payload', { payload }]]);
    assert.equal(signature[0], 'ok');
    assert.equal(signature[1].length, 86);
    assert.match(signature[1], /^[A-Za-z0-9_-]{86}$/);
    const raw = Buffer.from(signature[1], 'base64url');
    assert.ok(verify(null, Buffer.from(payload, 'utf8'), second.publicKey, raw), 'verifies under the second key');
    assert.ok(!verify(null, Buffer.from(payload, 'utf8'), first.publicKey, raw), 'not under the replaced key');

    // A key whose embedded public key belongs to another seed is refused; the key stays.
    // Version 2 of the structure: the seed of the second key with the first key's public half.
    const secondV1 = Buffer.from(pkcs8(second), 'base64');
    const foreignPublic = first.publicKey.export({ format: 'der', type: 'spki' }).subarray(12);
    const v2 = Buffer.concat([
      Buffer.from([0x30, 0x51, 0x02, 0x01, 0x01]),
      secondV1.subarray(5, 48),
      Buffer.from([0x81, 0x21, 0x00]),
      foreignPublic,
    ]);
    assert.deepEqual(await invoke(app.session, 'load_signing_key', { pkcs8B64: v2.toString('base64') }), [
      'err',
      'PKCS#8 cryptographic key data malformed',
    ]);
    const [again] = await invokeAll(app.session, [['sign_payload', { payload }]]);
    assert.equal(again[1], signature[1], 'the second key is still in use');
  });

  it('seals and opens envelopes that an independent NaCl box also opens', async () => {
    const host = nacl.box.keyPair();
    const friend = nacl.box.keyPair();
    assert.deepEqual(await invoke(app.session, 'load_encryption_key', { rawB64: b64(host.secretKey) }), ['ok', null]);

    const text = 'hello ✉ — direct';
    const [sealed, sealedEmpty] = await invokeAll(app.session, [
      ['encrypt_dm', { recipientPublicKeyB64: b64(friend.publicKey), plaintext: text }],
      ['encrypt_dm', { recipientPublicKeyB64: b64(friend.publicKey), plaintext: '' }],
    ]);
    assert.equal(sealed[0], 'ok');
    const envelope = fromB64(sealed[1]);
    const opened = nacl.box.open(envelope.subarray(24), envelope.subarray(0, 24), host.publicKey, friend.secretKey);
    assert.equal(Buffer.from(opened).toString('utf8'), text);
    assert.equal(sealedEmpty[1].length, 56);

    const nonce = nacl.randomBytes(24);
    const fromFriend = b64(Buffer.concat([nonce, nacl.box(Buffer.from('réponse', 'utf8'), nonce, host.publicKey, friend.secretKey)]));
    const tampered = fromB64(fromFriend);
    tampered[30] ^= 1;
    const results = await invokeAll(app.session, [
      ['decrypt_dm', { senderPublicKeyB64: b64(friend.publicKey), envelopeB64: fromFriend }],
      ['decrypt_dm', { senderPublicKeyB64: b64(friend.publicKey), envelopeB64: b64(tampered) }],
      ['decrypt_dm', { senderPublicKeyB64: b64(friend.publicKey), envelopeB64: b64(new Uint8Array(23)) }],
      ['encrypt_dm', { recipientPublicKeyB64: b64(new Uint8Array(32)), plaintext: 'to a low-order key' }],
      ['decrypt_dm', { senderPublicKeyB64: b64(new Uint8Array(31)), envelopeB64: fromFriend }],
    ]);
    assert.deepEqual(results[0], ['ok', 'réponse']);
    assert.equal(results[1][0], 'err');
    assert.deepEqual(results[2], ['err', 'malformed DM envelope']);
    assert.deepEqual(results[3], results[1], 'a low-order key fails with the one cipher text');
    assert.deepEqual(results[4], ['err', 'sender public key must be 32 bytes']);
  });

  it('runs SQL in the identity database', async () => {
    const key = 'AbC-_+/=key';
    const results = await invokeAll(app.session, [
      ['local_db_exec', { identityPublicKey: key, sql: 'CREATE TABLE IF NOT EXISTS t (b TEXT, a INTEGER); DELETE FROM t;' }],
      ['local_db_run', { identityPublicKey: key, sql: 'INSERT INTO t (b, a) VALUES (?, ?)', paramsJson: '["x", 42]' }],
      ['local_db_query', { identityPublicKey: key, sql: 'SELECT b, a FROM t', paramsJson: '[]' }],
      ['local_db_run', { identityPublicKey: key, sql: 'SELECT * FROM t', paramsJson: '[]' }],
      ['local_db_run', { identityPublicKey: key, sql: 'INSERT INTO t VALUES (?, ?)', paramsJson: '[1]' }],
      ['local_db_query', { identityPublicKey: key, sql: 'SELECT 1', paramsJson: '' }],
    ]);
    assert.deepEqual(results, [
      ['ok', null],
      ['ok', null],
      ['ok', [{ a: 42, b: 'x' }]],
      ['err', 'Execute returned results - did you mean to call query?'],
      ['err', 'Wrong number of parameters passed to query. Got 1, needed 2'],
      ['err', 'EOF while parsing a value at line 1 column 0'],
    ]);
    // The member order is read inside the page: the driver's own serialisation of a returned object
    // does not keep it.
    const keys = await app.session.executeAsyncScript(`const [key, done] = arguments;
      window.__VOSTRAL__.invoke('local_db_query', { identityPublicKey: key, paramsJson: '[]',
        sql: 'SELECT b, a, 1 AS dup, 2 AS "é", 3 AS B, 4 AS _x, 5 AS t2, 6 AS dup FROM t' })
        .then((rows) => done([Object.keys(rows[0]), rows[0].dup]), (e) => done(String(e)));`, [key]);
    assert.deepEqual(keys, [['B', '_x', 'a', 'b', 'dup', 't2', 'é'], 6], 'members in byte order of their names, the later duplicate wins');
    assert.ok(existsSync(join(dataDir(), 'cache_AbC_____key.db')));
  });
});
