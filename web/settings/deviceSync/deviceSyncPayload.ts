// What the phone app reads: the identity's public part and both private keys sealed under the
// sync code. The member order is part of the format.
import { derivePassphraseKey } from '../../foundation/identity/identityCrypto';
import { bytesToBase64 } from '../../foundation/identity/base64';
import { loadKeysFromCredentialStore, type StoredKeys } from '../../foundation/identity/credentialKeys';
import { isDesktopHost } from '../../foundation/host/hostBridge';
import type { Identity, ServerEntry } from '../../foundation/model';
import { secureRandomBytes, type RandomSource } from './syncCode';

export interface DeviceSyncPayload {
  version: 1;
  /** URL-safe Base64 without padding of the raw Ed25519 public key. */
  publicKey: string;
  username: string;
  /** Standard Base64 of the AES-256-GCM sealing (tag appended) of the PKCS#8 signing key. */
  encryptedPrivateKey: string;
  /** Standard Base64 of the 16-byte PBKDF2 salt. */
  salt: string;
  /** Standard Base64 of the 12-byte IV of `encryptedPrivateKey`. */
  iv: string;
  servers: ServerEntry[];
  caretColor?: string;
  /** Standard Base64 of the X25519 public key. */
  encryptionPublicKey: string;
  /** Standard Base64 of the AES-256-GCM sealing (tag appended) of the 32-byte X25519 secret. */
  encryptedEncryptionPrivateKey: string;
  /** Standard Base64 of the 12-byte IV of `encryptedEncryptionPrivateKey`. */
  encryptionKeyIv: string;
}

export const DEVICE_SYNC_PAYLOAD_ORDER = [
  'version',
  'publicKey',
  'username',
  'encryptedPrivateKey',
  'salt',
  'iv',
  'servers',
  'caretColor',
  'encryptionPublicKey',
  'encryptedEncryptionPrivateKey',
  'encryptionKeyIv',
] as const satisfies readonly (keyof DeviceSyncPayload)[];

export const SYNC_UNAVAILABLE = 'Device sync is not available in this context';

export interface DeviceSyncDeps {
  /** The private keys the credential store holds (the host keeps them on the desktop). */
  loadKeys(): Promise<StoredKeys>;
  random: RandomSource;
}

const DEFAULT_DEPS: DeviceSyncDeps = {
  loadKeys: () => (isDesktopHost ? loadKeysFromCredentialStore() : Promise.resolve({})),
  random: secureRandomBytes,
};

async function seal(key: CryptoKey, iv: Uint8Array, plaintext: Uint8Array): Promise<string> {
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv: new Uint8Array(iv) }, key, new Uint8Array(plaintext));
  return bytesToBase64(new Uint8Array(sealed));
}

/**
 * Seals both private keys under the code with a fresh salt and fresh IVs. Key bytes read from the
 * credential store for this are zeroed once sealed (or on failure); the identity's own in-memory
 * copies are left alone, they still serve the page.
 */
export async function buildDeviceSyncPayload(
  identity: Identity,
  code: string,
  deps: DeviceSyncDeps = DEFAULT_DEPS,
): Promise<DeviceSyncPayload> {
  let signing = identity.privateKeyBytes;
  let encryption = identity.encryptionPrivateKeyBytes;
  const loaded: Uint8Array[] = [];
  try {
    if (!signing || !encryption) {
      const stored = await deps.loadKeys();
      if (stored.signing) loaded.push(stored.signing);
      if (stored.encryption) loaded.push(stored.encryption);
      signing ??= stored.signing;
      encryption ??= stored.encryption;
    }
    if (!signing || !encryption) throw new Error(SYNC_UNAVAILABLE);

    const salt = deps.random(16);
    const iv = deps.random(12);
    const encryptionKeyIv = deps.random(12);
    const key = await derivePassphraseKey(code, salt);
    const encryptedPrivateKey = await seal(key, iv, signing);
    const encryptedEncryptionPrivateKey = await seal(key, encryptionKeyIv, encryption);

    const payload: DeviceSyncPayload = {
      version: 1,
      publicKey: identity.publicKey,
      username: identity.username,
      encryptedPrivateKey,
      salt: bytesToBase64(salt),
      iv: bytesToBase64(iv),
      servers: identity.servers,
      ...(identity.caretColor ? { caretColor: identity.caretColor } : {}),
      encryptionPublicKey: identity.encryptionPublicKey,
      encryptedEncryptionPrivateKey,
      encryptionKeyIv: bytesToBase64(encryptionKeyIv),
    };
    return payload;
  } finally {
    for (const bytes of loaded) bytes.fill(0);
  }
}

/** The payload's JSON text without spaces, members in their fixed order. */
export function serializeDeviceSyncPayload(payload: DeviceSyncPayload): string {
  const source = payload as unknown as Record<string, unknown>;
  const ordered: Record<string, unknown> = {};
  for (const member of DEVICE_SYNC_PAYLOAD_ORDER) {
    if (source[member] !== undefined) ordered[member] = source[member];
  }
  return JSON.stringify(ordered);
}
