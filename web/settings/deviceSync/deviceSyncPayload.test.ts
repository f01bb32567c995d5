// @vitest-environment happy-dom
import { createDecipheriv, generateKeyPairSync, pbkdf2Sync } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import type { Identity } from '../../foundation/model';
import {
  buildDeviceSyncPayload,
  DEVICE_SYNC_PAYLOAD_ORDER,
  serializeDeviceSyncPayload,
  SYNC_UNAVAILABLE,
  type DeviceSyncDeps,
  type DeviceSyncPayload,
} from './deviceSyncPayload';
import { secureRandomBytes } from './syncCode';

const SIGNING_PKCS8 = new Uint8Array(generateKeyPairSync('ed25519').privateKey.export({ type: 'pkcs8', format: 'der' }));
const X25519_SECRET = Uint8Array.from({ length: 32 }, (_, i) => i * 7 + 1);

const IDENTITY: Identity = {
  publicKey: 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA',
  username: 'ann',
  encryptionPublicKey: 'QkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkI=',
  servers: [{ url: 'http://s', name: 'S' } as Identity['servers'][number]],
  sessionTokens: { 'http://s': 'secret-token' },
  favGifs: [],
  pfp: 'data:image/png;base64,AAAA',
};

/** The phone's side: PBKDF2-HMAC-SHA-256 (310,000 rounds) of the code, then AES-256-GCM with the tag at the end. */
function phoneKey(code: string, payload: DeviceSyncPayload): Buffer {
  return pbkdf2Sync(code, Buffer.from(payload.salt, 'base64'), 310_000, 32, 'sha256');
}

function openSealed(key: Buffer, sealedB64: string, ivB64: string): Uint8Array {
  const sealed = Buffer.from(sealedB64, 'base64');
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(ivB64, 'base64'));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  return new Uint8Array(Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]));
}

function storeDeps(signing?: Uint8Array, encryption?: Uint8Array): DeviceSyncDeps & { handed: Uint8Array[] } {
  const handed: Uint8Array[] = [];
  return {
    handed,
    random: secureRandomBytes,
    loadKeys: vi.fn(async () => {
      const keys: { signing?: Uint8Array; encryption?: Uint8Array } = {};
      if (signing) handed.push((keys.signing = new Uint8Array(signing)));
      if (encryption) handed.push((keys.encryption = new Uint8Array(encryption)));
      return keys;
    }),
  };
}

describe('device sync payload', { timeout: 30_000 }, () => {
  it.each([
    ['with a caret colour', '#ff8800', DEVICE_SYNC_PAYLOAD_ORDER],
    ['without a caret colour', undefined, DEVICE_SYNC_PAYLOAD_ORDER.filter((m) => m !== 'caretColor')],
  ])('lists its members in their fixed order %s, without spaces, picture or tokens', async (_name, caretColor, members) => {
    const identity = { ...IDENTITY, ...(caretColor ? { caretColor } : {}) };
    const payload = await buildDeviceSyncPayload(identity, 'ABCDEFGH', storeDeps(SIGNING_PKCS8, X25519_SECRET));
    const text = serializeDeviceSyncPayload(payload);
    expect(Object.keys(JSON.parse(text))).toEqual(members);
    expect(text).not.toMatch(/\s/);
    expect(text).not.toContain('secret-token');
    expect(text).not.toContain('data:image');
    expect(JSON.parse(text)).toMatchObject({ version: 1, publicKey: IDENTITY.publicKey, username: 'ann', servers: IDENTITY.servers, encryptionPublicKey: IDENTITY.encryptionPublicKey });
  });

  it('opens with the code to the PKCS#8 signing key and the X25519 secret, and not with another code', async () => {
    const payload = await buildDeviceSyncPayload(IDENTITY, 'K7MNPQRS', storeDeps(SIGNING_PKCS8, X25519_SECRET));
    expect(Buffer.from(payload.salt, 'base64')).toHaveLength(16);
    expect(Buffer.from(payload.iv, 'base64')).toHaveLength(12);
    expect(Buffer.from(payload.encryptionKeyIv, 'base64')).toHaveLength(12);
    const key = phoneKey('K7MNPQRS', payload);
    expect(openSealed(key, payload.encryptedPrivateKey, payload.iv)).toEqual(SIGNING_PKCS8);
    expect(openSealed(key, payload.encryptedEncryptionPrivateKey, payload.encryptionKeyIv)).toEqual(X25519_SECRET);
    expect(() => openSealed(phoneKey('K7MNPQRT', payload), payload.encryptedPrivateKey, payload.iv)).toThrow();
  });

  it('draws a fresh salt and fresh IVs for every code', async () => {
    const deps = storeDeps(SIGNING_PKCS8, X25519_SECRET);
    const [a, b] = [await buildDeviceSyncPayload(IDENTITY, 'ABCDEFGH', deps), await buildDeviceSyncPayload(IDENTITY, 'ABCDEFGH', deps)];
    expect(a.salt).not.toBe(b.salt);
    expect(a.iv).not.toBe(b.iv);
    expect(a.encryptionKeyIv).not.toBe(b.encryptionKeyIv);
    expect(a.iv).not.toBe(a.encryptionKeyIv);
  });

  it('zeroes the key bytes read from the credential store once sealed, and leaves the page-held keys alone', async () => {
    const deps = storeDeps(SIGNING_PKCS8, X25519_SECRET);
    await buildDeviceSyncPayload(IDENTITY, 'ABCDEFGH', deps);
    expect(deps.handed).toHaveLength(2);
    for (const bytes of deps.handed) expect(bytes.every((b) => b === 0)).toBe(true);

    const held = { ...IDENTITY, privateKeyBytes: new Uint8Array(SIGNING_PKCS8), encryptionPrivateKeyBytes: new Uint8Array(X25519_SECRET) };
    const untouched = storeDeps();
    const payload = await buildDeviceSyncPayload(held, 'ABCDEFGH', untouched);
    expect(untouched.loadKeys).not.toHaveBeenCalled();
    expect(held.privateKeyBytes).toEqual(SIGNING_PKCS8);
    expect(openSealed(phoneKey('ABCDEFGH', payload), payload.encryptedPrivateKey, payload.iv)).toEqual(SIGNING_PKCS8);
  });

  it.each([
    ['no keys anywhere', undefined, undefined],
    ['only the signing key', SIGNING_PKCS8, undefined],
    ['only the encryption secret', undefined, X25519_SECRET],
  ])('fails plainly with %s, and zeroes what it did read', async (_name, signing, encryption) => {
    const deps = storeDeps(signing, encryption);
    await expect(buildDeviceSyncPayload(IDENTITY, 'ABCDEFGH', deps)).rejects.toThrow(SYNC_UNAVAILABLE);
    for (const bytes of deps.handed) expect(bytes.every((b) => b === 0)).toBe(true);
  });
});
