// The credential entry "identity": the operating system's credential store slot that holds the
// secret half of the identity (private keys, session tokens), reached through the host. Storing
// and loading the whole identity builds on this; so does exporting an identity file, because on
// the desktop the page drops its key copies once the host holds them and only the entry keeps them.
import { invokeHost } from '../host/hostBridge';
import { base64ToBytes } from './base64';
import { hasText, parseObject, type JsonObject } from './jsonObject';

/** Account name of the credential entry that holds the identity's secret half. */
const ACCOUNT = 'identity';

/** The password of the credential entry "identity"; fields in exactly this order. */
export interface IdentitySecret {
  privateKeyB64?: string;
  publicKey?: string;
  encryptionPublicKey?: string;
  encryptionPrivateKeyB64?: string;
  sessionTokens?: Record<string, string>;
}

export const SECRET_FIELDS = [
  'privateKeyB64',
  'publicKey',
  'encryptionPublicKey',
  'encryptionPrivateKeyB64',
  'sessionTokens',
] as const satisfies readonly (keyof IdentitySecret)[];

export const SECRET_FIELD_SET: ReadonlySet<string> = new Set(SECRET_FIELDS);

/** The secret fields of an object in their fixed order, then anything else it carries. */
function secretFirst(source: JsonObject): JsonObject {
  const ordered: JsonObject = {};
  for (const field of SECRET_FIELDS) {
    if (source[field] !== undefined) ordered[field] = source[field];
  }
  for (const [field, value] of Object.entries(source)) {
    if (!SECRET_FIELD_SET.has(field) && value !== undefined) ordered[field] = value;
  }
  return ordered;
}

// ---------------------------------------------------------------------------------------------
// The credential queue
//
// Each writer of the credential entry reads it, changes a part and writes it whole. Two such
// writers running side by side would each write back what they read, and the later one would
// erase what the earlier one added (a new encryption key, a fresh token). Every access to the
// entry and the metadata file therefore runs through this one queue, strictly one after another.

let credentialQueue: Promise<unknown> = Promise.resolve();

export function enqueueCredentialTask<T>(task: () => Promise<T>): Promise<T> {
  const run = credentialQueue.then(task, task);
  credentialQueue = run.catch(() => undefined);
  return run;
}

// The reads and writes below do not queue themselves: callers run them inside a queued task.

/** The entry's text; null when there is none. A rejection of the host passes on unchanged. */
export async function readCredentialEntry(): Promise<string | null> {
  const text = await invokeHost('keychain_get', { account: ACCOUNT });
  // An empty credential holds no identity either.
  return typeof text === 'string' && text !== '' ? text : null;
}

/** Writes the entry whole, its secret fields first in their fixed order. */
export async function writeCredentialEntry(entry: JsonObject): Promise<void> {
  await writeCredentialEntryText(JSON.stringify(secretFirst(entry)));
}

/** Writes an entry text that is already in its stored form. */
export async function writeCredentialEntryText(text: string): Promise<void> {
  await invokeHost('keychain_set', { account: ACCOUNT, password: text });
}

// ---------------------------------------------------------------------------------------------
// The private keys

export interface StoredKeys {
  /** PKCS#8 Ed25519 signing key. */
  signing?: Uint8Array;
  /** 32-byte X25519 secret. */
  encryption?: Uint8Array;
}

function decodeKeyField(entry: JsonObject, field: 'privateKeyB64' | 'encryptionPrivateKeyB64'): Uint8Array | undefined {
  const value = entry[field];
  if (!hasText(value)) return undefined;
  try {
    const bytes = base64ToBytes(value);
    return bytes.length > 0 ? bytes : undefined;
  } catch {
    return undefined;
  }
}

/**
 * The private keys held in the credential entry "identity". A key that is absent or unreadable is
 * left out, so the caller sees it as missing; a rejection of the host command passes on unchanged.
 * The read waits its turn behind any write of the entry, so it sees the newest keys.
 */
export async function loadKeysFromCredentialStore(): Promise<StoredKeys> {
  const text = await enqueueCredentialTask(readCredentialEntry);
  if (text === null) return {};
  let entry: JsonObject;
  try {
    entry = parseObject(text, 'credential entry');
  } catch {
    return {};
  }
  const keys: StoredKeys = {};
  const signing = decodeKeyField(entry, 'privateKeyB64');
  if (signing) keys.signing = signing;
  const encryption = decodeKeyField(entry, 'encryptionPrivateKeyB64');
  if (encryption) keys.encryption = encryption;
  return keys;
}

/** The PKCS#8 signing key the entry holds; nothing when the entry or the key is missing. */
export async function loadSigningKeyFromKeychain(): Promise<Uint8Array | undefined> {
  return (await loadKeysFromCredentialStore()).signing;
}

/** The 32-byte encryption secret the entry holds; nothing when the entry or the key is missing. */
export async function loadEncryptionKeyFromKeychain(): Promise<Uint8Array | undefined> {
  return (await loadKeysFromCredentialStore()).encryption;
}
