// Where the identity lives on the desktop: its secret half (private keys, session tokens) in the
// operating system's credential entry "identity", the rest in identity-meta.json, both reached
// through the host. This module reads, writes, splits and merges those two halves, moves the
// layouts of earlier versions forward, and holds the gate's storage logic as plain functions.
import { errorText, invokeHost } from '../host/hostBridge';
import { authedFetch } from '../session/apiClient';
import { storableSessionTokens } from '../session/sessionTokenLimit';
import type { GifItem, Identity, ServerEntry } from '../model';
import { base64ToBytes, bytesToBase64 } from './base64';
import {
  enqueueCredentialTask,
  readCredentialEntry,
  SECRET_FIELD_SET,
  SECRET_FIELDS,
  writeCredentialEntry,
  writeCredentialEntryText,
} from './credentialKeys';
import { generateEncryptionKeyPair } from './identityCrypto';
import { hasText, isObject, parseObject, type JsonObject } from './jsonObject';

/** Local-storage key of the web-browser build; the desktop only moves it out once. */
export const BROWSER_IDENTITY_KEY = 'vostral-identity';

/** The whole identity as one JSON text. */
export interface SerializedIdentity {
  publicKey: string;
  username: string;
  pfp: string | null;
  servers: ServerEntry[];
  sessionTokens: Record<string, string>;
  favGifs: GifItem[];
  caretColor?: string;
  encryptionPublicKey: string;
  privateKeyB64?: string;
  encryptionPrivateKeyB64?: string;
}

/** The whole text of identity-meta.json. Files of earlier versions may also carry `sessionTokens`. */
export interface IdentityMeta {
  username: string;
  pfp: string | null;
  servers: ServerEntry[];
  favGifs: GifItem[];
  caretColor?: string;
}

// ---------------------------------------------------------------------------------------------
// Text forms

export function serializeIdentity(identity: Identity): string {
  const serialized: SerializedIdentity = {
    publicKey: identity.publicKey,
    username: identity.username,
    pfp: identity.pfp ?? null,
    servers: identity.servers ?? [],
    sessionTokens: identity.sessionTokens ?? {},
    favGifs: identity.favGifs ?? [],
    caretColor: identity.caretColor || undefined,
    encryptionPublicKey: identity.encryptionPublicKey,
  };
  if (identity.privateKeyBytes) serialized.privateKeyB64 = bytesToBase64(identity.privateKeyBytes);
  if (identity.encryptionPrivateKeyBytes) {
    serialized.encryptionPrivateKeyB64 = bytesToBase64(identity.encryptionPrivateKeyBytes);
  }
  return JSON.stringify(serialized);
}

export function parseIdentity(text: string): Identity {
  const source = parseObject(text, 'stored identity');
  const identity: Identity = {
    publicKey: source.publicKey as string,
    username: source.username as string,
    pfp: (source.pfp as string | null | undefined) ?? null,
    encryptionPublicKey: (source.encryptionPublicKey as string | undefined) ?? '',
    servers: Array.isArray(source.servers) ? (source.servers as ServerEntry[]) : [],
    sessionTokens: isObject(source.sessionTokens) ? (source.sessionTokens as Record<string, string>) : {},
    favGifs: Array.isArray(source.favGifs) ? (source.favGifs as GifItem[]) : [],
  };
  if (typeof source.caretColor === 'string' && source.caretColor !== '') identity.caretColor = source.caretColor;
  if (typeof source.privateKeyB64 === 'string' && source.privateKeyB64 !== '') {
    identity.privateKeyBytes = base64ToBytes(source.privateKeyB64);
  }
  if (typeof source.encryptionPrivateKeyB64 === 'string' && source.encryptionPrivateKeyB64 !== '') {
    identity.encryptionPrivateKeyBytes = base64ToBytes(source.encryptionPrivateKeyB64);
  }
  return identity;
}

/** The credential entry's text and the metadata file's text of a serialized identity. */
export function splitIdentity(text: string): { secret: string; meta: string } {
  const source = parseObject(text, 'stored identity');
  const secret: JsonObject = {};
  const meta: JsonObject = {};
  for (const field of SECRET_FIELDS) {
    if (source[field] !== undefined) secret[field] = source[field];
  }
  for (const [field, value] of Object.entries(source)) {
    if (!SECRET_FIELD_SET.has(field)) meta[field] = value;
  }
  return { secret: JSON.stringify(secret), meta: JSON.stringify(meta) };
}

/** The serialized identity of both halves; where both carry a field, the secret's wins. */
export function mergeIdentity(secretText: string, metaText: string | null): string {
  const secret = parseObject(secretText, 'credential entry');
  let meta: JsonObject = {};
  if (metaText !== null && metaText !== '') {
    // A damaged metadata file must not cost the user the identity: the keys alone still make one.
    try {
      const parsed: unknown = JSON.parse(metaText);
      if (isObject(parsed)) meta = parsed;
    } catch {
      meta = {};
    }
  }
  return JSON.stringify({ ...meta, ...secret });
}

/** The identity without the page's copies of its private keys. */
export function withoutKeyBytes(identity: Identity): Identity {
  const { privateKeyBytes: _signing, encryptionPrivateKeyBytes: _encryption, ...rest } = identity;
  return rest;
}

/** The contents of identity-meta.json for an identity. */
export function identityMetaOf(identity: Identity): IdentityMeta {
  return {
    username: identity.username,
    pfp: identity.pfp ?? null,
    servers: identity.servers,
    favGifs: identity.favGifs,
    caretColor: identity.caretColor || undefined,
  };
}

// ---------------------------------------------------------------------------------------------
// Credential entry and metadata file

async function writeMeta(meta: string): Promise<void> {
  await invokeHost('identity_meta_set', { meta });
}

/**
 * Stores a whole serialized identity: the secret into the credential entry, the rest into the
 * metadata file. A key the entry holds for the same identity and the new text lacks (an encryption
 * key given after the text was made) is kept, so an older copy of the identity cannot erase it.
 */
export function storeIdentityInKeychain(serialized: string): Promise<void> {
  return enqueueCredentialTask(async () => {
    const { secret, meta } = splitIdentity(serialized);
    const next = parseObject(secret, 'credential entry');
    // An imported file or an older entry may carry a token no server should have handed out.
    if (isObject(next.sessionTokens)) next.sessionTokens = storableSessionTokens(next.sessionTokens);
    const currentText = await readCredentialEntry();
    if (currentText !== null) {
      let current: JsonObject | null = null;
      try {
        current = parseObject(currentText, 'credential entry');
      } catch {
        current = null;
      }
      if (current && current.publicKey === next.publicKey) keepNewerKeys(current, next);
    }
    await writeCredentialEntry(next);
    await writeMeta(meta);
  });
}

function keepNewerKeys(current: JsonObject, next: JsonObject): void {
  if (!hasText(next.privateKeyB64) && hasText(current.privateKeyB64)) next.privateKeyB64 = current.privateKeyB64;
  if (!hasText(next.encryptionPrivateKeyB64) && hasText(current.encryptionPrivateKeyB64)) {
    next.encryptionPublicKey = current.encryptionPublicKey;
    next.encryptionPrivateKeyB64 = current.encryptionPrivateKeyB64;
  }
}

/**
 * The stored identity as a serialized text, or null when the credential store holds none.
 * An entry of the older layout (the whole identity in the entry) is split on the way.
 */
export function loadIdentityFromKeychain(): Promise<string | null> {
  return enqueueCredentialTask(async () => {
    const text = await readCredentialEntry();
    if (text === null) return null;
    const entry = parseObject(text, 'credential entry');
    if (Object.keys(entry).some((field) => !SECRET_FIELD_SET.has(field))) {
      const { secret, meta } = splitIdentity(text);
      await writeCredentialEntryText(secret);
      await writeMeta(meta);
      return mergeIdentity(secret, meta);
    }
    const meta = await invokeHost('identity_meta_get');
    return mergeIdentity(text, typeof meta === 'string' ? meta : null);
  });
}

/**
 * Gives the stored identity an encryption key when it has none: the host gets the secret, the
 * entry both halves of the pair. Answers the new public key, or null when nothing was needed.
 */
export function ensureEncryptionKeyInKeychain(): Promise<string | null> {
  return enqueueCredentialTask(async () => {
    const text = await readCredentialEntry();
    if (text === null) return null;
    const entry = parseObject(text, 'credential entry');
    if (hasText(entry.encryptionPublicKey)) return null;
    const pair = await generateEncryptionKeyPair();
    const rawB64 = bytesToBase64(pair.secret);
    await invokeHost('load_encryption_key', { rawB64 });
    await writeCredentialEntry({ ...entry, encryptionPublicKey: pair.publicKey, encryptionPrivateKeyB64: rawB64 });
    return pair.publicKey;
  });
}

// ---------------------------------------------------------------------------------------------
// Handing keys to the host and saving

/** Hands the identity's private keys to the host; rejects with the host's text. */
export async function loadKeysIntoHost(identity: Identity): Promise<void> {
  if (!identity.privateKeyBytes) return;
  await invokeHost('load_signing_key', { pkcs8B64: bytesToBase64(identity.privateKeyBytes) });
  if (identity.encryptionPrivateKeyBytes) {
    await invokeHost('load_encryption_key', { rawB64: bytesToBase64(identity.encryptionPrivateKeyBytes) });
  }
}

/**
 * Saving an identity whose key bytes are still in the page: store it whole, then hand the keys to
 * the host. Resolves only when all of it succeeded; only then may the page drop its copies.
 */
export async function storeIdentityAndKeys(identity: Identity): Promise<void> {
  await storeIdentityInKeychain(serializeIdentity(identity));
  await loadKeysIntoHost(identity);
}

/**
 * Saving an identity whose keys are already in the host: the metadata file gets the public
 * fields and the entry the current token map. Failures are swallowed: the identity in memory
 * stays current and the next save writes it again.
 */
export function saveIdentityMetadata(identity: Identity): Promise<void> {
  if (!identity.username) return Promise.resolve();
  const meta = JSON.stringify(identityMetaOf(identity));
  const tokens = storableSessionTokens(identity.sessionTokens);
  return enqueueCredentialTask(async () => {
    try {
      await writeMeta(meta);
    } catch {
      // The next save writes the file again.
    }
    try {
      const text = await readCredentialEntry();
      if (text === null) return;
      await writeCredentialEntry({ ...parseObject(text, 'credential entry'), sessionTokens: tokens });
    } catch {
      // Likewise for the entry.
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Start-up

/**
 * What the start-up load found. `identity` null with an `error`: the credential store could not
 * be read (an identity may exist, so no setup screen). `identity` with an `error`: the keys could
 * not be stored or handed to the host; the identity keeps its key bytes in the page.
 */
export interface StartupLoad {
  identity: Identity | null;
  error?: string;
}

function browserStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function removeBrowserIdentity(): void {
  try {
    browserStorage()?.removeItem(BROWSER_IDENTITY_KEY);
  } catch {
    // Nothing more to do; it is read again at the next start.
  }
}

/** The web-browser build's identity when present and readable; an unreadable one is removed. */
function readBrowserIdentity(): { text: string; identity: Identity } | null {
  let text: string | null;
  try {
    text = browserStorage()?.getItem(BROWSER_IDENTITY_KEY) ?? null;
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    return { text, identity: parseIdentity(text) };
  } catch {
    removeBrowserIdentity();
    return null;
  }
}

function fallBackToBrowserIdentity(error: unknown): StartupLoad {
  const browser = readBrowserIdentity();
  return { identity: browser?.identity ?? null, error: errorText(error) };
}

/** Loads the identity once when the gate first appears; never rejects. */
export async function loadStartupIdentity(): Promise<StartupLoad> {
  let text: string | null;
  try {
    text = await loadIdentityFromKeychain();
  } catch (error) {
    return fallBackToBrowserIdentity(error);
  }

  let moved = false;
  if (text === null) {
    const browser = readBrowserIdentity();
    if (!browser) return { identity: null };
    try {
      await storeIdentityInKeychain(browser.text);
    } catch (error) {
      return { identity: browser.identity, error: errorText(error) };
    }
    text = browser.text;
    moved = true;
  }

  let identity: Identity;
  try {
    identity = parseIdentity(text);
  } catch (error) {
    return fallBackToBrowserIdentity(error);
  }

  if (!identity.privateKeyBytes) {
    if (moved) removeBrowserIdentity();
    return { identity };
  }
  try {
    await loadKeysIntoHost(identity);
  } catch (error) {
    // The entry holds the identity now, so the browser copy has done its job either way.
    if (moved) removeBrowserIdentity();
    return { identity, error: errorText(error) };
  }
  if (moved) removeBrowserIdentity();
  return { identity: withoutKeyBytes(identity) };
}

// ---------------------------------------------------------------------------------------------
// Profile broadcast

export type ProfilePatch = Partial<{ username: string; pfp: string | null; encryptionPublicKey: string }>;

/** A server that did not take a profile change: its status and `error` text when it answered. */
export interface ProfileRefusal {
  server: ServerEntry;
  /** Null when the server could not be reached or did not answer in time. */
  status: number | null;
  /** The answer's `error` text, when it gave one. */
  error: string | null;
}

/** How long a server may take to answer a profile change before it counts as not answering. */
export const PROFILE_ANSWER_TIMEOUT_MS = 20_000;

async function refusalOf(response: Response, server: ServerEntry): Promise<ProfileRefusal> {
  let error: string | null = null;
  try {
    const body: unknown = await response.json();
    if (isObject(body) && hasText(body.error)) error = body.error;
  } catch {
    // An answer without a JSON body still says the server refused.
  }
  return { server, status: response.status, error };
}

async function sendProfilePatch(server: ServerEntry, body: string): Promise<ProfileRefusal | null> {
  try {
    const response = await authedFetch(server.url, '/profile', { method: 'PATCH', body });
    return response.ok ? null : await refusalOf(response, server);
  } catch {
    return { server, status: null, error: null };
  }
}

/**
 * Sends a profile change to every joined server at once; resolves with the servers that did not
 * take it, in saved order, so the user can be told where the old name or picture still shows.
 */
export async function broadcastProfilePatch(
  servers: readonly ServerEntry[],
  patch: ProfilePatch,
): Promise<ProfileRefusal[]> {
  const body = JSON.stringify(patch);
  const outcomes = servers
    .filter((server) => !server.pending)
    .map((server) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const silence = new Promise<ProfileRefusal>((resolve) => {
        timer = setTimeout(() => resolve({ server, status: null, error: null }), PROFILE_ANSWER_TIMEOUT_MS);
      });
      return Promise.race([sendProfilePatch(server, body), silence]).finally(() => clearTimeout(timer));
    });
  return (await Promise.all(outcomes)).filter((outcome): outcome is ProfileRefusal => outcome !== null);
}
