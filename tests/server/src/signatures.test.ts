import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  isEncryptionKey,
  isSignatureText,
  isSigningKey,
  verifyChallenge,
  verifyChannelMessage,
  verifyDirectMessage,
  verifyJoin,
} from './signatures.ts';
import { makeIdentity, signText } from './testSupport.ts';

const alice = makeIdentity('alice');
const bob = makeIdentity('bob');
const ts = '2026-01-02T03:04:05.678Z';

test('a join signature must cover "join:" + key + ":" + timestamp', () => {
  assert.equal(verifyJoin(alice.publicKey, ts, signText(alice, `join:${alice.publicKey}:${ts}`)), true);
  // Without the timestamp, without the prefix, with another separator, or another timestamp text.
  assert.equal(verifyJoin(alice.publicKey, ts, signText(alice, `join:${alice.publicKey}`)), false);
  assert.equal(verifyJoin(alice.publicKey, ts, signText(alice, `${alice.publicKey}:${ts}`)), false);
  assert.equal(verifyJoin(alice.publicKey, ts, signText(alice, `join|${alice.publicKey}|${ts}`)), false);
  assert.equal(verifyJoin(alice.publicKey, '2026-01-02T03:04:05Z', signText(alice, `join:${alice.publicKey}:${ts}`)), false);
  // Someone else's key.
  assert.equal(verifyJoin(bob.publicKey, ts, signText(alice, `join:${bob.publicKey}:${ts}`)), false);
});

test('a channel message signature covers roomId:timestamp:content, content last and unescaped', () => {
  const content = 'see: a:b:c';
  const good = signText(alice, `general:${ts}:${content}`);
  assert.equal(verifyChannelMessage(alice.publicKey, 'general', ts, content, good), true);
  assert.equal(verifyChannelMessage(alice.publicKey, 'general', ts, content, signText(alice, `${ts}:general:${content}`)), false);
  assert.equal(verifyChannelMessage(alice.publicKey, 'general', ts, content, signText(alice, `general:${content}`)), false);
  assert.equal(verifyChannelMessage(alice.publicKey, 'random', ts, content, good), false);
});

test('a direct message signature covers "dm:" + recipient + ":" + timestamp + ":" + envelope', () => {
  const envelope = 'AAAA+/8=';
  const good = signText(alice, `dm:${bob.publicKey}:${ts}:${envelope}`);
  assert.equal(verifyDirectMessage(alice.publicKey, bob.publicKey, ts, envelope, good), true);
  // The sender's key instead of the recipient's, or no "dm:" prefix.
  assert.equal(
    verifyDirectMessage(alice.publicKey, bob.publicKey, ts, envelope, signText(alice, `dm:${alice.publicKey}:${ts}:${envelope}`)),
    false,
  );
  assert.equal(
    verifyDirectMessage(alice.publicKey, bob.publicKey, ts, envelope, signText(alice, `${bob.publicKey}:${ts}:${envelope}`)),
    false,
  );
  assert.equal(verifyDirectMessage(bob.publicKey, bob.publicKey, ts, envelope, good), false);
});

test('the login challenge is signed exactly as sent', () => {
  assert.equal(verifyChallenge(alice.publicKey, 'abc', signText(alice, 'abc')), true);
  assert.equal(verifyChallenge(alice.publicKey, 'abc', signText(alice, 'abc\n')), false);
});

test('keys and signatures must be unpadded URL-safe Base64 of the right length', () => {
  const signature = signText(alice, 'abc');
  assert.equal(isSigningKey(alice.publicKey), true);
  assert.equal(alice.publicKey.length, 43);
  assert.equal(isSignatureText(signature), true);
  assert.equal(signature.length, 86);

  const standard = (text: string) => Buffer.from(text, 'base64url').toString('base64');
  assert.equal(isSigningKey(standard(alice.publicKey)), false, 'padded standard Base64 key');
  assert.equal(isSigningKey(`${alice.publicKey}=`), false, 'padded key');
  assert.equal(isSigningKey(alice.publicKey.slice(1)), false, 'short key');
  assert.equal(isSignatureText(`${signature}==`), false, 'padded signature');
  assert.equal(verifyChallenge(alice.publicKey, 'abc', standard(signature)), false, 'standard Base64 signature');
  assert.equal(verifyChallenge(standard(alice.publicKey), 'abc', signature), false, 'standard Base64 key');

  // The 43rd character carries 2 unused bits; a text with them set is not a canonical encoding.
  const last = alice.publicKey.at(-1)!;
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  const sloppy = alice.publicKey.slice(0, -1) + alphabet[alphabet.indexOf(last) | 1];
  assert.equal(isSigningKey(sloppy), false, 'non-canonical trailing bits');

  assert.equal(isEncryptionKey(alice.encryptionPublicKey), true);
  assert.equal(isEncryptionKey(alice.encryptionPublicKey.replace(/=$/, '')), false);
});
