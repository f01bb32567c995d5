// Identities made independently of the program, with Node's crypto and tweetnacl, for seeding
// the credential store, identity-meta.json and identity files in the end-to-end tests.

import { execFileSync } from 'node:child_process';
import {
  createCipheriv,
  createDecipheriv,
  createPublicKey,
  generateKeyPairSync,
  pbkdf2Sync,
  randomBytes,
  verify,
} from 'node:crypto';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import nacl from 'tweetnacl';

export const b64 = (bytes) => Buffer.from(bytes).toString('base64');
export const fromB64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));

/** A fresh identity's keys: PKCS#8 (48 bytes), the URL-safe public key, the X25519 pair. */
export function makeKeys() {
  const { privateKey, publicKey } = generateKeyPairSync('ed25519');
  const box = nacl.box.keyPair();
  return {
    pkcs8: new Uint8Array(privateKey.export({ format: 'der', type: 'pkcs8' })),
    publicKey: publicKey.export({ format: 'jwk' }).x,
    encryptionSecret: box.secretKey,
    encryptionPublicKey: b64(box.publicKey),
  };
}

/**
 * The credential entry's text: the five secret fields in their order (`sessionTokens: null`
 * leaves the token map out, as an entry written before tokens moved there).
 */
export function secretText(keys, { sessionTokens = {}, withEncryption = true } = {}) {
  const secret = { privateKeyB64: b64(keys.pkcs8), publicKey: keys.publicKey };
  if (withEncryption) {
    secret.encryptionPublicKey = keys.encryptionPublicKey;
    secret.encryptionPrivateKeyB64 = b64(keys.encryptionSecret);
  }
  if (sessionTokens !== null) secret.sessionTokens = sessionTokens;
  return JSON.stringify(secret);
}

/** Whether `signature` (URL-safe Base64) is the identity's Ed25519 signature of `text`. */
export function verifiesAs(publicKey, text, signature) {
  const key = createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: publicKey }, format: 'jwk' });
  return verify(null, Buffer.from(text, 'utf8'), key, Buffer.from(signature, 'base64url'));
}

function sealWith(key, plaintext) {
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, iv);
  const sealed = Buffer.concat([cipher.update(plaintext), cipher.final(), cipher.getAuthTag()]);
  return { sealed: sealed.toString('base64'), iv: iv.toString('base64') };
}

/** An identity file (version 1) protecting `keys` with `passphrase`. */
export function identityFile(keys, passphrase, { username = 'Imported', servers } = {}) {
  const salt = randomBytes(16);
  const key = pbkdf2Sync(passphrase, salt, 310_000, 32, 'sha256');
  const signing = sealWith(key, Buffer.from(keys.pkcs8));
  const encryption = sealWith(key, Buffer.from(keys.encryptionSecret));
  const file = {
    version: 1,
    publicKey: keys.publicKey,
    username,
    pfp: null,
    encryptedPrivateKey: signing.sealed,
    salt: salt.toString('base64'),
    iv: signing.iv,
    encryptionPublicKey: keys.encryptionPublicKey,
    encryptedEncryptionPrivateKey: encryption.sealed,
    encryptionKeyIv: encryption.iv,
  };
  if (servers) file.servers = servers;
  return file;
}

/** Opens an identity file with Node's crypto: { pkcs8, encryptionSecret } as Buffers. */
export function openIdentityFile(file, passphrase) {
  const key = pbkdf2Sync(passphrase, Buffer.from(file.salt, 'base64'), 310_000, 32, 'sha256');
  const open = (sealedB64, ivB64) => {
    const data = Buffer.from(sealedB64, 'base64');
    const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(ivB64, 'base64'));
    decipher.setAuthTag(data.subarray(data.length - 16));
    return Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]);
  };
  return {
    pkcs8: open(file.encryptedPrivateKey, file.iv),
    encryptionSecret: open(file.encryptedEncryptionPrivateKey, file.encryptionKeyIv),
  };
}

/**
 * A profile of its own for one program run: fresh home and XDG folders (web view storage,
 * identity-meta.json, downloads). The credential store is the session's; `clearCredential`
 * empties the identity's entry there.
 */
export function freshProfile() {
  const root = mkdtempSync(join(tmpdir(), 'vostral-profile-'));
  const env = {
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { root, env, dataDir: join(env.XDG_DATA_HOME, 'k-tarn.vostral'), downloads: join(env.HOME, 'Downloads') };
}

/** Removes the credential entry of an account ("identity") from the session's Secret Service. */
export function clearCredential(account = 'identity') {
  try {
    execFileSync('secret-tool', ['clear', 'service', 'vostral', 'account', account], { stdio: 'ignore' });
  } catch {
    // Nothing stored: nothing to clear.
  }
}
