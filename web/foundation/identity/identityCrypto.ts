// The user's keys: an Ed25519 signing pair (its public key is the user's id) and an X25519 pair for
// direct messages. On the desktop the host normally holds the private keys and every operation
// here asks it; the page-side paths serve the moments when the page itself still has key bytes
// (right after creating or unlocking an identity, before they are handed to the host).
import nacl from 'tweetnacl';
import { invokeHost, isDesktopHost } from '../host/hostBridge';
import type { GifItem, Identity, ServerEntry } from '../model';
import { base64ToBytes, bytesToBase64, bytesToBase64Url } from './base64';
import { loadKeysFromCredentialStore, type StoredKeys } from './credentialKeys';

/** The passphrase-protected identity export. */
export interface IdentityFile {
  version: number;
  /** Signing public key, URL-safe Base64. */
  publicKey: string;
  username: string;
  /** Profile picture as a data URL. */
  pfp: string | null;
  /** Standard Base64 of the AES-GCM ciphertext (tag appended) of the PKCS#8 signing key. */
  encryptedPrivateKey: string;
  /** Standard Base64 of the 16-byte PBKDF2 salt. */
  salt: string;
  /** Standard Base64 of the 12-byte IV of `encryptedPrivateKey`. */
  iv: string;
  /** The three encryption fields are missing from files of the earlier layout. */
  encryptionPublicKey?: string;
  encryptedEncryptionPrivateKey?: string;
  encryptionKeyIv?: string;
  /** Only in exported files; absent in the file written at creation. */
  servers?: ServerEntry[];
  sessionTokens?: Record<string, string>;
  favGifs?: GifItem[];
}

const PBKDF2_ITERATIONS = 310_000;
const WRONG_PASSPHRASE = 'Wrong passphrase or corrupted identity file';

// PKCS#8 of an Ed25519 key without an embedded public key: this fixed header, then the 32-byte seed.
const ED25519_PKCS8_PREFIX = Uint8Array.of(
  0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20,
);
const ED25519_PKCS8_LENGTH = ED25519_PKCS8_PREFIX.length + 32;

const FILE_FIELD_ORDER = [
  'version',
  'publicKey',
  'username',
  'pfp',
  'encryptedPrivateKey',
  'salt',
  'iv',
  'encryptionPublicKey',
  'encryptedEncryptionPrivateKey',
  'encryptionKeyIv',
  'servers',
] as const;

const utf8 = new TextEncoder();
// Not fatal: a malformed sequence in a decrypted message becomes U+FFFD instead of an error.
const utf8Decoder = new TextDecoder('utf-8');

/** WebCrypto wants buffers backed by a plain ArrayBuffer; a fresh copy always is. */
function plainBytes(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  return new Uint8Array(bytes);
}

function randomBytes(length: number): Uint8Array<ArrayBuffer> {
  return crypto.getRandomValues(new Uint8Array(length));
}

function bytesEqual(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Passphrase protection

/** PBKDF2-HMAC-SHA-256 of the passphrase into a non-exportable AES-256-GCM key. */
export async function derivePassphraseKey(passphrase: string, salt: Uint8Array): Promise<CryptoKey> {
  const base = await crypto.subtle.importKey('raw', utf8.encode(passphrase), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: plainBytes(salt), iterations: PBKDF2_ITERATIONS },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

async function seal(key: CryptoKey, iv: Uint8Array, plaintext: Uint8Array): Promise<string> {
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv: plainBytes(iv) }, key, plainBytes(plaintext));
  return bytesToBase64(new Uint8Array(sealed));
}

async function open(key: CryptoKey, iv: Uint8Array, sealed: Uint8Array): Promise<Uint8Array> {
  const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: plainBytes(iv) }, key, plainBytes(sealed));
  return new Uint8Array(plain);
}

// ---------------------------------------------------------------------------------------------
// Identity file

/** A fresh X25519 pair: the public key as standard Base64, the 32-byte secret as bytes. */
export async function generateEncryptionKeyPair(): Promise<{ publicKey: string; secret: Uint8Array }> {
  const pair = nacl.box.keyPair();
  return { publicKey: bytesToBase64(pair.publicKey), secret: pair.secretKey };
}

/** The file's JSON text: two-space indentation, fields in their fixed order. */
export function serializeIdentityFile(file: IdentityFile): string {
  const ordered: Record<string, unknown> = {};
  const source = file as unknown as Record<string, unknown>;
  for (const field of FILE_FIELD_ORDER) {
    if (source[field] !== undefined) ordered[field] = source[field];
  }
  // Anything else a file carries (tokens, favourites) follows so nothing is silently dropped.
  for (const [field, value] of Object.entries(source)) {
    if (!(field in ordered) && value !== undefined) ordered[field] = value;
  }
  return JSON.stringify(ordered, null, 2);
}

async function sealKeys(
  signingKey: Uint8Array,
  encryptionSecret: Uint8Array,
  passphrase: string,
): Promise<Pick<IdentityFile, 'encryptedPrivateKey' | 'salt' | 'iv' | 'encryptedEncryptionPrivateKey' | 'encryptionKeyIv'>> {
  const salt = randomBytes(16);
  const iv = randomBytes(12);
  const encryptionKeyIv = randomBytes(12);
  const key = await derivePassphraseKey(passphrase, salt);
  return {
    encryptedPrivateKey: await seal(key, iv, signingKey),
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    encryptedEncryptionPrivateKey: await seal(key, encryptionKeyIv, encryptionSecret),
    encryptionKeyIv: bytesToBase64(encryptionKeyIv),
  };
}

/** A new identity with fresh keys, and the file that protects it with the passphrase. */
export async function createIdentity(
  username: string,
  pfp: string | null | undefined,
  passphrase: string,
): Promise<{ file: IdentityFile; identity: Identity }> {
  const pair = (await crypto.subtle.generateKey({ name: 'Ed25519' }, true, ['sign', 'verify'])) as CryptoKeyPair;
  const publicKey = bytesToBase64Url(new Uint8Array(await crypto.subtle.exportKey('raw', pair.publicKey)));
  const privateKeyBytes = new Uint8Array(await crypto.subtle.exportKey('pkcs8', pair.privateKey));
  const encryption = await generateEncryptionKeyPair();
  const sealed = await sealKeys(privateKeyBytes, encryption.secret, passphrase);

  const file: IdentityFile = {
    version: 1,
    publicKey,
    username,
    pfp: pfp ?? null,
    encryptedPrivateKey: sealed.encryptedPrivateKey,
    salt: sealed.salt,
    iv: sealed.iv,
    encryptionPublicKey: encryption.publicKey,
    encryptedEncryptionPrivateKey: sealed.encryptedEncryptionPrivateKey,
    encryptionKeyIv: sealed.encryptionKeyIv,
  };
  const identity: Identity = {
    publicKey,
    username,
    pfp: pfp ?? null,
    privateKeyBytes,
    encryptionPublicKey: encryption.publicKey,
    encryptionPrivateKeyBytes: encryption.secret,
    servers: [],
    sessionTokens: {},
    favGifs: [],
  };
  return { file, identity };
}

/** The Ed25519 public key of a PKCS#8 key in its 48-byte form; null for any other form. */
function signingPublicKeyOf(pkcs8: Uint8Array): string | null {
  if (pkcs8.length !== ED25519_PKCS8_LENGTH) return null;
  if (!bytesEqual(pkcs8.subarray(0, ED25519_PKCS8_PREFIX.length), ED25519_PKCS8_PREFIX)) return null;
  const seed = pkcs8.subarray(ED25519_PKCS8_PREFIX.length);
  return bytesToBase64Url(nacl.sign.keyPair.fromSeed(seed).publicKey);
}

/**
 * Opens an identity file with its passphrase. The public keys are derived from the decrypted
 * secrets and must match what the file states: a file that names one identity but carries the
 * keys of another is refused rather than trusted.
 */
export async function unlockIdentityFile(file: IdentityFile, passphrase: string): Promise<Identity> {
  // Decoding errors of these three surface as they are: the caller shows the decoder's text.
  const salt = base64ToBytes(file.salt);
  const iv = base64ToBytes(file.iv);
  const encryptedPrivateKey = base64ToBytes(file.encryptedPrivateKey);
  const key = await derivePassphraseKey(passphrase, salt);

  // Files of the earlier layout carry no encryption key; any one of the three fields missing
  // makes the file count as such.
  const earlierLayout = !file.encryptionPublicKey || !file.encryptedEncryptionPrivateKey || !file.encryptionKeyIv;

  let privateKeyBytes: Uint8Array;
  let encryptionPrivateKeyBytes: Uint8Array | undefined;
  let publicKey: string | null;
  let encryptionPublicKey = '';
  try {
    privateKeyBytes = await open(key, iv, encryptedPrivateKey);
    publicKey = signingPublicKeyOf(privateKeyBytes);
    if (!earlierLayout) {
      encryptionPrivateKeyBytes = await open(
        key,
        base64ToBytes(file.encryptionKeyIv!),
        base64ToBytes(file.encryptedEncryptionPrivateKey!),
      );
      encryptionPublicKey = bytesToBase64(nacl.box.keyPair.fromSecretKey(encryptionPrivateKeyBytes).publicKey);
    }
  } catch {
    throw new Error(WRONG_PASSPHRASE);
  }
  if (publicKey === null || publicKey !== file.publicKey) throw new Error(WRONG_PASSPHRASE);
  if (!earlierLayout && encryptionPublicKey !== file.encryptionPublicKey) throw new Error(WRONG_PASSPHRASE);

  const identity: Identity = {
    publicKey,
    username: file.username,
    pfp: file.pfp ?? null,
    privateKeyBytes,
    encryptionPublicKey,
    servers: Array.isArray(file.servers) ? file.servers : [],
    sessionTokens: file.sessionTokens ?? {},
    favGifs: Array.isArray(file.favGifs) ? file.favGifs : [],
  };
  if (encryptionPrivateKeyBytes) identity.encryptionPrivateKeyBytes = encryptionPrivateKeyBytes;
  return identity;
}

/**
 * Writes the identity into a new passphrase-protected file with fresh salt and IVs. On the
 * desktop, keys the page no longer holds are read back from the credential store; `loadKeys`
 * stands in for that read.
 */
export async function exportIdentityFile(
  identity: Identity,
  passphrase: string,
  loadKeys: () => Promise<StoredKeys> = loadKeysFromCredentialStore,
): Promise<IdentityFile> {
  let signingKey = identity.privateKeyBytes;
  let encryptionSecret = identity.encryptionPrivateKeyBytes;
  if ((!signingKey || !encryptionSecret) && isDesktopHost) {
    const stored = await loadKeys();
    signingKey ??= stored.signing;
    encryptionSecret ??= stored.encryption;
  }
  if (!signingKey || !encryptionSecret) throw new Error('Identity export is not available in this context');

  const sealed = await sealKeys(signingKey, encryptionSecret, passphrase);
  return {
    version: 1,
    publicKey: identity.publicKey,
    username: identity.username,
    pfp: identity.pfp ?? null,
    encryptedPrivateKey: sealed.encryptedPrivateKey,
    salt: sealed.salt,
    iv: sealed.iv,
    encryptionPublicKey: identity.encryptionPublicKey,
    encryptedEncryptionPrivateKey: sealed.encryptedEncryptionPrivateKey,
    encryptionKeyIv: sealed.encryptionKeyIv,
    servers: identity.servers,
  };
}

// ---------------------------------------------------------------------------------------------
// Signatures

// One import per key-bytes object: concurrent signatures with the same bytes share it.
const importedSigningKeys = new WeakMap<Uint8Array, Promise<CryptoKey>>();

function importedSigningKey(pkcs8: Uint8Array): Promise<CryptoKey> {
  let key = importedSigningKeys.get(pkcs8);
  if (!key) {
    key = crypto.subtle.importKey('pkcs8', plainBytes(pkcs8), { name: 'Ed25519' }, false, ['sign']);
    importedSigningKeys.set(pkcs8, key);
  }
  return key;
}

async function signText(signingKey: Uint8Array | null | undefined, text: string): Promise<string> {
  if (!signingKey) {
    if (isDesktopHost) return invokeHost('sign_payload', { payload: text });
    throw new Error('No signing key available');
  }
  const key = await importedSigningKey(signingKey);
  const signature = await crypto.subtle.sign({ name: 'Ed25519' }, key, utf8.encode(text));
  return bytesToBase64Url(new Uint8Array(signature));
}

/** Signs a login challenge exactly as the server sent it. */
export function signChallengeText(signingKey: Uint8Array | null | undefined, challenge: string): Promise<string> {
  return signText(signingKey, challenge);
}

/** Signs "join:<publicKey>:<timestamp>". */
export function signJoinRequest(
  signingKey: Uint8Array | null | undefined,
  publicKey: string,
  timestamp: string,
): Promise<string> {
  return signText(signingKey, `join:${publicKey}:${timestamp}`);
}

/** Signs "<channelId>:<timestamp>:<content>"; the content goes last, colons and all. */
export function signChannelMessage(
  signingKey: Uint8Array | null | undefined,
  content: string,
  channelId: string,
  timestamp: string,
): Promise<string> {
  return signText(signingKey, `${channelId}:${timestamp}:${content}`);
}

/** Signs "dm:<recipientPublicKey>:<timestamp>:<envelope>". */
export function signDirectMessage(
  signingKey: Uint8Array | null | undefined,
  envelope: string,
  recipientPublicKey: string,
  timestamp: string,
): Promise<string> {
  return signText(signingKey, `dm:${recipientPublicKey}:${timestamp}:${envelope}`);
}

// ---------------------------------------------------------------------------------------------
// Direct-message envelopes: Base64 of nonce (24 bytes) followed by the NaCl box (tag, ciphertext),
// the same layout the host writes, so either side opens the other's envelopes.

// The box key of a pair of keys is one Curve25519 multiplication; a page of 50 envelopes from one
// friend would otherwise repeat it 50 times. Keyed by the secret's own array, so a replaced or
// dropped identity never reuses another's keys; a few hundred peers at most, the oldest wiped.
const SHARED_KEY_LIMIT = 256;
const sharedKeys = new WeakMap<Uint8Array, Map<string, Uint8Array>>();

/** The NaCl box key between our encryption secret and a peer's public key (Base64), memoised. */
export function sharedBoxKey(encryptionSecret: Uint8Array, peerEncryptionPublicKey: string): Uint8Array {
  let perPeer = sharedKeys.get(encryptionSecret);
  if (!perPeer) {
    perPeer = new Map();
    sharedKeys.set(encryptionSecret, perPeer);
  }
  const known = perPeer.get(peerEncryptionPublicKey);
  if (known) {
    // Most recently used last, so eviction takes the peer not heard from for longest.
    perPeer.delete(peerEncryptionPublicKey);
    perPeer.set(peerEncryptionPublicKey, known);
    return known;
  }
  const key = nacl.box.before(base64ToBytes(peerEncryptionPublicKey), encryptionSecret);
  perPeer.set(peerEncryptionPublicKey, key);
  if (perPeer.size > SHARED_KEY_LIMIT) {
    const [oldestPeer, oldestKey] = perPeer.entries().next().value as [string, Uint8Array];
    oldestKey.fill(0);
    perPeer.delete(oldestPeer);
  }
  return key;
}

/** Seals a direct message for the recipient's encryption public key. */
export async function encryptDirectMessage(
  encryptionSecret: Uint8Array | null | undefined,
  recipientEncryptionPublicKey: string,
  plaintext: string,
): Promise<string> {
  if (!encryptionSecret) {
    if (isDesktopHost) {
      return invokeHost('encrypt_dm', { recipientPublicKeyB64: recipientEncryptionPublicKey, plaintext });
    }
    throw new Error('No encryption key available');
  }
  const nonce = nacl.randomBytes(nacl.box.nonceLength);
  const box = nacl.box.after(utf8.encode(plaintext), nonce, sharedBoxKey(encryptionSecret, recipientEncryptionPublicKey));
  const envelope = new Uint8Array(nonce.length + box.length);
  envelope.set(nonce);
  envelope.set(box, nonce.length);
  return bytesToBase64(envelope);
}

/**
 * Opens a direct message. The peer is always the friend, also for the user's own messages: the
 * box key is the same in both directions.
 */
export async function decryptDirectMessage(
  encryptionSecret: Uint8Array | null | undefined,
  peerEncryptionPublicKey: string,
  envelope: string,
): Promise<string> {
  if (!encryptionSecret) {
    if (isDesktopHost) {
      return invokeHost('decrypt_dm', { senderPublicKeyB64: peerEncryptionPublicKey, envelopeB64: envelope });
    }
    throw new Error('No encryption key available');
  }
  const bytes = base64ToBytes(envelope);
  if (bytes.length < nacl.box.nonceLength) throw new Error('Malformed DM envelope');
  const nonce = bytes.subarray(0, nacl.box.nonceLength);
  const box = bytes.subarray(nacl.box.nonceLength);
  const plain = nacl.box.open.after(box, nonce, sharedBoxKey(encryptionSecret, peerEncryptionPublicKey));
  if (!plain) throw new Error('Failed to decrypt message');
  return utf8Decoder.decode(plain);
}

// ---------------------------------------------------------------------------------------------
// Safety number

/** Five 5-digit groups from the first 20 bytes of a digest, each group big-endian modulo 100,000. */
export function safetyNumberFromDigest(digest: Uint8Array): string {
  const view = new DataView(digest.buffer, digest.byteOffset, digest.byteLength);
  const groups: string[] = [];
  for (let i = 0; i < 5; i++) {
    groups.push(String(view.getUint32(i * 4, false) % 100_000).padStart(5, '0'));
  }
  return groups.join(' ');
}

/**
 * The number two friends compare. The keys are put in a fixed order first, so both sides get the
 * same number whichever key they call their own.
 */
export async function computeSafetyNumber(
  myEncryptionPublicKey: string,
  theirEncryptionPublicKey: string,
): Promise<string> {
  const mine = base64ToBytes(myEncryptionPublicKey);
  const theirs = base64ToBytes(theirEncryptionPublicKey);
  let [first, second] = [mine, theirs];
  const shorter = Math.min(mine.length, theirs.length);
  for (let i = 0; i < shorter; i++) {
    if (mine[i] !== theirs[i]) {
      if (theirs[i] < mine[i]) [first, second] = [theirs, mine];
      break;
    }
  }
  const joined = new Uint8Array(first.length + second.length);
  joined.set(first);
  joined.set(second, first.length);
  return safetyNumberFromDigest(new Uint8Array(await crypto.subtle.digest('SHA-256', joined)));
}
