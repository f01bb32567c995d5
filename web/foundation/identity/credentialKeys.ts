// On the desktop the page drops its key copies once the host holds them; the credential entry
// "identity" still keeps them, and exporting an identity file reads them back from there.
import { invokeHost } from '../host/hostBridge';
import { base64ToBytes } from './base64';

export interface StoredKeys {
  /** PKCS#8 Ed25519 signing key. */
  signing?: Uint8Array;
  /** 32-byte X25519 secret. */
  encryption?: Uint8Array;
}

/**
 * The private keys held in the credential entry "identity". A key that is absent or unreadable is
 * left out, so the caller sees it as missing; a rejection of the host command passes on unchanged.
 */
export async function loadKeysFromCredentialStore(): Promise<StoredKeys> {
  const text = await invokeHost<string | null>('keychain_get', { account: 'identity' });
  if (typeof text !== 'string' || text === '') return {};
  let secret: unknown;
  try {
    secret = JSON.parse(text);
  } catch {
    return {};
  }
  if (typeof secret !== 'object' || secret === null) return {};
  const fields = secret as { privateKeyB64?: unknown; encryptionPrivateKeyB64?: unknown };
  const keys: StoredKeys = {};
  const signing = decodeKey(fields.privateKeyB64);
  if (signing) keys.signing = signing;
  const encryption = decodeKey(fields.encryptionPrivateKeyB64);
  if (encryption) keys.encryption = encryption;
  return keys;
}

function decodeKey(value: unknown): Uint8Array | undefined {
  if (typeof value !== 'string' || value === '') return undefined;
  try {
    const bytes = base64ToBytes(value);
    return bytes.length > 0 ? bytes : undefined;
  } catch {
    return undefined;
  }
}
