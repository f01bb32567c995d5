// @vitest-environment happy-dom
import {
  ENCRYPTION,
  ENCRYPTION_B64,
  entry,
  host,
  metaOf,
  secretOf,
  SERVER_A,
  settle,
  SIGNING,
  SIGNING_B64,
} from '../testing/identityTestHost';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isDesktopHost } from '../host/hostBridge';
import type { Identity } from '../model';
import {
  loadEncryptionKeyFromKeychain,
  loadKeysFromCredentialStore,
  loadSigningKeyFromKeychain,
} from './credentialKeys';
import {
  BROWSER_IDENTITY_KEY,
  broadcastProfilePatch,
  PROFILE_ANSWER_TIMEOUT_MS,
  ensureEncryptionKeyInKeychain,
  loadIdentityFromKeychain,
  loadStartupIdentity,
  mergeIdentity,
  parseIdentity,
  saveIdentityMetadata,
  serializeIdentity,
  splitIdentity,
  storeIdentityAndKeys,
  storeIdentityInKeychain,
} from './identityStorage';

const authedFetch = vi.hoisted(() => vi.fn());
vi.mock('../session/apiClient', () => ({ authedFetch }));

const SERVER_B = { id: 'b', name: 'Beta', url: 'https://b.example', pending: true };

function publicIdentity(overrides: Partial<Identity> = {}): Identity {
  return {
    publicKey: 'pk-1',
    username: 'alice',
    pfp: null,
    encryptionPublicKey: 'enc-pub',
    servers: [SERVER_A],
    sessionTokens: {},
    favGifs: [],
    ...overrides,
  };
}

beforeEach(() => {
  host.reset();
  localStorage.clear();
  authedFetch.mockReset();
  authedFetch.mockResolvedValue(new Response('{}'));
});

afterEach(async () => {
  // Nothing a test left in the credential queue may spill into the next one.
  await settle();
});

it('runs against the stand-in host', () => {
  expect(isDesktopHost).toBe(true);
});

describe('text forms', () => {
  it('writes every field, omits an unset caret colour and key bytes that are absent', () => {
    const text = serializeIdentity(publicIdentity({ pfp: 'data:image/png;base64,AA', favGifs: [{ id: 'g' }] }));
    expect(JSON.parse(text)).toEqual({
      publicKey: 'pk-1',
      username: 'alice',
      pfp: 'data:image/png;base64,AA',
      servers: [SERVER_A],
      sessionTokens: {},
      favGifs: [{ id: 'g' }],
      encryptionPublicKey: 'enc-pub',
    });
    expect(Object.keys(JSON.parse(text))).not.toContain('caretColor');
  });

  it('carries key bytes as standard Base64 and reads them back', () => {
    const identity = publicIdentity({
      privateKeyBytes: SIGNING,
      encryptionPrivateKeyBytes: ENCRYPTION,
      caretColor: '#ff0000',
    });
    const text = serializeIdentity(identity);
    expect(JSON.parse(text)).toMatchObject({ privateKeyB64: SIGNING_B64, encryptionPrivateKeyB64: ENCRYPTION_B64 });
    expect(parseIdentity(text)).toEqual(identity);
  });

  it('reads absent lists and maps as empty', () => {
    const identity = parseIdentity(JSON.stringify({ publicKey: 'pk', username: 'bob', encryptionPublicKey: 'e' }));
    expect(identity).toEqual({
      publicKey: 'pk',
      username: 'bob',
      pfp: null,
      encryptionPublicKey: 'e',
      servers: [],
      sessionTokens: {},
      favGifs: [],
    });
  });
});

describe('split and merge', () => {
  const whole = {
    publicKey: 'pk-1',
    username: 'alice',
    pfp: null,
    servers: [SERVER_A],
    sessionTokens: { 'https://a.example': 'tok-a' },
    favGifs: [{ id: 'g' }],
    caretColor: '#00ff00',
    encryptionPublicKey: 'enc-pub',
    privateKeyB64: SIGNING_B64,
    encryptionPrivateKeyB64: ENCRYPTION_B64,
  };

  it('puts the five secret fields, in their order, into the secret and the rest into the meta', () => {
    const { secret, meta } = splitIdentity(JSON.stringify(whole));
    expect(Object.keys(JSON.parse(secret))).toEqual([
      'privateKeyB64',
      'publicKey',
      'encryptionPublicKey',
      'encryptionPrivateKeyB64',
      'sessionTokens',
    ]);
    expect(JSON.parse(secret)).toEqual({
      privateKeyB64: SIGNING_B64,
      publicKey: 'pk-1',
      encryptionPublicKey: 'enc-pub',
      encryptionPrivateKeyB64: ENCRYPTION_B64,
      sessionTokens: { 'https://a.example': 'tok-a' },
    });
    expect(JSON.parse(meta)).toEqual({
      username: 'alice',
      pfp: null,
      servers: [SERVER_A],
      favGifs: [{ id: 'g' }],
      caretColor: '#00ff00',
    });
  });

  it('leaves out secret fields the identity lacks', () => {
    const { privateKeyB64: _a, encryptionPrivateKeyB64: _b, ...rest } = whole;
    const { secret } = splitIdentity(JSON.stringify(rest));
    expect(Object.keys(JSON.parse(secret))).toEqual(['publicKey', 'encryptionPublicKey', 'sessionTokens']);
  });

  it('merges back to the whole identity', () => {
    const { secret, meta } = splitIdentity(JSON.stringify(whole));
    expect(JSON.parse(mergeIdentity(secret, meta))).toEqual(whole);
  });

  it.each([
    ['the secret wins a field both carry', secretOf(), metaOf({ sessionTokens: { x: 'old' } }), { 'https://a.example': 'tok-a' }],
    ['tokens only the meta holds survive', secretOf({ sessionTokens: undefined }), metaOf({ sessionTokens: { x: 'old' } }), { x: 'old' }],
  ])('%s', (_name, secret, meta, tokens) => {
    expect(JSON.parse(mergeIdentity(secret, meta)).sessionTokens).toEqual(tokens);
  });

  it('merges a missing meta as an empty object', () => {
    expect(JSON.parse(mergeIdentity(secretOf(), null))).toEqual(JSON.parse(secretOf()));
  });
});

describe('the credential entry', () => {
  it('answers null without an entry', async () => {
    expect(await loadIdentityFromKeychain()).toBeNull();
    expect(host.commands()).toEqual(['keychain_get']);
  });

  it('merges the entry with the metadata file', async () => {
    host.entry = secretOf();
    host.meta = metaOf();
    const identity = parseIdentity((await loadIdentityFromKeychain())!);
    expect(identity).toMatchObject({ username: 'alice', servers: [SERVER_A], sessionTokens: { 'https://a.example': 'tok-a' } });
    expect(host.calls[0]).toEqual({ command: 'keychain_get', args: { account: 'identity' } });
  });

  it('splits an entry of the older layout at the first start', async () => {
    const older = { ...JSON.parse(secretOf()), ...JSON.parse(metaOf({ caretColor: '#123456' })) };
    host.entry = JSON.stringify(older);
    const text = await loadIdentityFromKeychain();
    expect(Object.keys(entry())).toEqual([
      'privateKeyB64',
      'publicKey',
      'encryptionPublicKey',
      'encryptionPrivateKeyB64',
      'sessionTokens',
    ]);
    expect(JSON.parse(host.meta!)).toEqual({
      username: 'alice',
      pfp: null,
      servers: [SERVER_A],
      favGifs: [],
      caretColor: '#123456',
    });
    expect(JSON.parse(text!)).toEqual(older);
  });

  it('passes a refused read on', async () => {
    host.failures.set('keychain_get', 'credential store locked');
    await expect(loadIdentityFromKeychain()).rejects.toBe('credential store locked');
  });

  it('stores the secret, then the meta; a refused secret skips the meta', async () => {
    const text = serializeIdentity(publicIdentity({ privateKeyBytes: SIGNING }));
    await storeIdentityInKeychain(text);
    expect(entry()).toEqual({ privateKeyB64: SIGNING_B64, publicKey: 'pk-1', encryptionPublicKey: 'enc-pub', sessionTokens: {} });
    expect(JSON.parse(host.meta!)).toEqual({ username: 'alice', pfp: null, servers: [SERVER_A], favGifs: [] });

    host.reset();
    host.failures.set('keychain_set', 'Access is denied.');
    await expect(storeIdentityInKeychain(text)).rejects.toBe('Access is denied.');
    expect(host.commands()).not.toContain('identity_meta_set');
  });

  it('leaves an over-long session token (from an imported file) out of the entry, keeping the others', async () => {
    const tokens = { 'https://a.example': 'ta', 'https://b.example': 'x'.repeat(5000) };
    await storeIdentityInKeychain(serializeIdentity(publicIdentity({ privateKeyBytes: SIGNING, sessionTokens: tokens })));
    expect(entry().sessionTokens).toEqual({ 'https://a.example': 'ta' });
  });

  it('reads the keys for an export', async () => {
    expect(await loadSigningKeyFromKeychain()).toBeUndefined();
    host.entry = secretOf({ encryptionPrivateKeyB64: undefined });
    expect(await loadSigningKeyFromKeychain()).toEqual(SIGNING);
    expect(await loadEncryptionKeyFromKeychain()).toBeUndefined();
    host.entry = secretOf();
    expect(await loadKeysFromCredentialStore()).toEqual({ signing: SIGNING, encryption: ENCRYPTION });
  });
});

describe('metadata written by an earlier version', () => {
  it('gives its tokens to the identity; the next save moves them into the entry', async () => {
    host.entry = secretOf({ privateKeyB64: undefined, encryptionPrivateKeyB64: undefined, sessionTokens: undefined });
    host.meta = metaOf({ sessionTokens: { 'https://a.example': 'old-token' } });
    const identity = parseIdentity((await loadIdentityFromKeychain())!);
    expect(identity.sessionTokens).toEqual({ 'https://a.example': 'old-token' });

    await saveIdentityMetadata(identity);
    expect(JSON.parse(host.meta)).toEqual({ username: 'alice', pfp: null, servers: [SERVER_A], favGifs: [] });
    expect(entry().sessionTokens).toEqual({ 'https://a.example': 'old-token' });
    expect(Object.keys(entry())).toEqual(['publicKey', 'encryptionPublicKey', 'sessionTokens']);
  });

  it('leaves servers without a token, or with an over-long one, out of the entry', async () => {
    host.entry = secretOf();
    await saveIdentityMetadata(
      publicIdentity({
        sessionTokens: { 'https://a.example': 'new', 'https://b.example': '', 'https://c.example': 'x'.repeat(4097) },
      }),
    );
    expect(entry().sessionTokens).toEqual({ 'https://a.example': 'new' });
  });

  it('a save without an entry writes only the meta, and ignores failures', async () => {
    await saveIdentityMetadata(publicIdentity());
    expect(host.entry).toBeNull();
    expect(host.commands()).toEqual(['identity_meta_set', 'keychain_get']);
    host.failures.set('identity_meta_set', 'disk full');
    host.failures.set('keychain_get', 'locked');
    await expect(saveIdentityMetadata(publicIdentity())).resolves.toBeUndefined();
  });
});

describe('encryption key for older identities', () => {
  it('gives the entry a new pair and the host its secret', async () => {
    host.entry = secretOf({ encryptionPublicKey: undefined, encryptionPrivateKeyB64: undefined });
    const key = await ensureEncryptionKeyInKeychain();
    expect(key).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(entry()).toMatchObject({ encryptionPublicKey: key, encryptionPrivateKeyB64: host.encryptionKey });
    expect(Object.keys(entry())).toEqual([
      'privateKeyB64',
      'publicKey',
      'encryptionPublicKey',
      'encryptionPrivateKeyB64',
      'sessionTokens',
    ]);
    expect(host.commands()).toEqual(['keychain_get', 'load_encryption_key', 'keychain_set']);
  });

  it('does nothing when there is no entry or it already has a key', async () => {
    expect(await ensureEncryptionKeyInKeychain()).toBeNull();
    host.entry = secretOf();
    expect(await ensureEncryptionKeyInKeychain()).toBeNull();
    expect(host.commands()).toEqual(['keychain_get', 'keychain_get']);
  });
});

describe('the credential queue', () => {
  it('a save overlapping the encryption-key upgrade keeps both the token and the key', async () => {
    host.entry = secretOf({ encryptionPublicKey: undefined, encryptionPrivateKeyB64: undefined, sessionTokens: {} });
    const firstRead = host.hold('keychain_get');
    const save = saveIdentityMetadata(publicIdentity({ sessionTokens: { 'https://a.example': 'fresh' } }));
    const upgrade = ensureEncryptionKeyInKeychain();
    await settle();
    // The upgrade waits for the save even though the save is stuck in its read.
    expect(host.commands()).toEqual(['identity_meta_set', 'keychain_get']);
    firstRead.release();
    await Promise.all([save, upgrade]);
    const key = await upgrade;
    expect(entry()).toMatchObject({ encryptionPublicKey: key, sessionTokens: { 'https://a.example': 'fresh' } });
  });

  it('the upgrade overlapping a save: the save does not erase the new key', async () => {
    host.entry = secretOf({ encryptionPublicKey: undefined, encryptionPrivateKeyB64: undefined, sessionTokens: {} });
    const hostLoad = host.hold('load_encryption_key');
    const upgrade = ensureEncryptionKeyInKeychain();
    const save = saveIdentityMetadata(publicIdentity({ sessionTokens: { 'https://a.example': 'fresh' } }));
    await settle();
    hostLoad.release();
    const [key] = await Promise.all([upgrade, save]);
    expect(entry()).toMatchObject({
      encryptionPublicKey: key,
      encryptionPrivateKeyB64: host.encryptionKey,
      sessionTokens: { 'https://a.example': 'fresh' },
    });
  });

  it('two overlapping saves end with the newer token', async () => {
    host.entry = secretOf({ sessionTokens: {} });
    const firstRead = host.hold('keychain_get');
    const older = saveIdentityMetadata(publicIdentity({ sessionTokens: { 'https://a.example': 'one' } }));
    const newer = saveIdentityMetadata(publicIdentity({ sessionTokens: { 'https://a.example': 'two' } }));
    await settle();
    firstRead.release();
    await Promise.all([older, newer]);
    expect(entry().sessionTokens).toEqual({ 'https://a.example': 'two' });
  });

  it('storing an older copy of the identity keeps the encryption key the entry gained', async () => {
    const withKeys = publicIdentity({ encryptionPublicKey: '', privateKeyBytes: SIGNING });
    await storeIdentityAndKeys(withKeys);
    const key = await ensureEncryptionKeyInKeychain();
    await storeIdentityInKeychain(serializeIdentity({ ...withKeys, encryptionPublicKey: key!, sessionTokens: { s: 't' } }));
    expect(entry()).toMatchObject({
      privateKeyB64: SIGNING_B64,
      encryptionPublicKey: key,
      encryptionPrivateKeyB64: host.encryptionKey,
      sessionTokens: { s: 't' },
    });
  });
});

describe('start-up load', () => {
  it('hands both keys to the host and drops the page copies', async () => {
    host.entry = secretOf();
    host.meta = metaOf();
    const result = await loadStartupIdentity();
    expect(result.error).toBeUndefined();
    expect(result.identity).toMatchObject({ publicKey: 'pk-1', username: 'alice' });
    expect(result.identity!.privateKeyBytes).toBeUndefined();
    expect(result.identity!.encryptionPrivateKeyBytes).toBeUndefined();
    expect(host.signingKey).toBe(SIGNING_B64);
    expect(host.encryptionKey).toBe(ENCRYPTION_B64);
    expect(host.calls.find((c) => c.command === 'load_signing_key')!.args).toEqual({ pkcs8B64: SIGNING_B64 });
    expect(host.calls.find((c) => c.command === 'load_encryption_key')!.args).toEqual({ rawB64: ENCRYPTION_B64 });
  });

  it('keeps the key bytes and reports the error when the host refuses a key', async () => {
    host.entry = secretOf();
    host.meta = metaOf();
    host.failures.set('load_encryption_key', 'encryption key must be 32 bytes');
    const result = await loadStartupIdentity();
    expect(result.error).toBe('encryption key must be 32 bytes');
    expect(result.identity!.privateKeyBytes).toEqual(SIGNING);
    expect(result.identity!.encryptionPrivateKeyBytes).toEqual(ENCRYPTION);
  });

  it('takes an identity without key bytes as it is', async () => {
    host.entry = secretOf({ privateKeyB64: undefined, encryptionPrivateKeyB64: undefined });
    host.meta = metaOf();
    const result = await loadStartupIdentity();
    expect(result).toEqual({ identity: expect.objectContaining({ username: 'alice' }) });
    expect(host.commands()).not.toContain('load_signing_key');
  });

  it('ends without identity and without error when nothing is stored', async () => {
    expect(await loadStartupIdentity()).toEqual({ identity: null });
  });

  it('moves the browser identity into the credential store and removes it', async () => {
    const browser = serializeIdentity(
      publicIdentity({ privateKeyBytes: SIGNING, encryptionPrivateKeyBytes: ENCRYPTION, sessionTokens: { s: 't' } }),
    );
    localStorage.setItem(BROWSER_IDENTITY_KEY, browser);
    const result = await loadStartupIdentity();
    expect(result.error).toBeUndefined();
    expect(result.identity).toMatchObject({ username: 'alice', sessionTokens: { s: 't' } });
    expect(result.identity!.privateKeyBytes).toBeUndefined();
    expect(entry()).toEqual({
      privateKeyB64: SIGNING_B64,
      publicKey: 'pk-1',
      encryptionPublicKey: 'enc-pub',
      encryptionPrivateKeyB64: ENCRYPTION_B64,
      sessionTokens: { s: 't' },
    });
    expect(JSON.parse(host.meta!)).toEqual({ username: 'alice', pfp: null, servers: [SERVER_A], favGifs: [] });
    expect(host.signingKey).toBe(SIGNING_B64);
    expect(localStorage.getItem(BROWSER_IDENTITY_KEY)).toBeNull();
  });

  it('removes an unreadable browser identity and goes on to the setup screen', async () => {
    localStorage.setItem(BROWSER_IDENTITY_KEY, '{not json');
    expect(await loadStartupIdentity()).toEqual({ identity: null });
    expect(localStorage.getItem(BROWSER_IDENTITY_KEY)).toBeNull();
  });

  it('an unreadable credential store is an error, not "no identity"', async () => {
    host.failures.set('keychain_get', 'The credential store is locked');
    expect(await loadStartupIdentity()).toEqual({ identity: null, error: 'The credential store is locked' });
  });

  it('an unreadable credential store falls back to a readable browser identity, keys kept in the page', async () => {
    host.failures.set('keychain_get', 'The credential store is locked');
    localStorage.setItem(BROWSER_IDENTITY_KEY, serializeIdentity(publicIdentity({ privateKeyBytes: SIGNING })));
    const result = await loadStartupIdentity();
    expect(result.error).toBe('The credential store is locked');
    expect(result.identity).toMatchObject({ username: 'alice', privateKeyBytes: SIGNING });
    expect(localStorage.getItem(BROWSER_IDENTITY_KEY)).not.toBeNull();
  });
});

describe('profile broadcast', () => {
  it('patches the profile on every server that is not pending, without waiting', () => {
    authedFetch.mockReturnValueOnce(Promise.reject(new Error('offline')));
    broadcastProfilePatch([SERVER_A, SERVER_B, { id: 'c', name: 'C', url: 'https://c.example' }], { username: 'zed' });
    expect(authedFetch.mock.calls).toEqual([
      ['https://a.example', '/profile', { method: 'PATCH', body: '{"username":"zed"}' }],
      ['https://c.example', '/profile', { method: 'PATCH', body: '{"username":"zed"}' }],
    ]);
  });

  const C = { id: 'c', name: 'C', url: 'https://c.example' };
  const D = { id: 'd', name: 'D', url: 'https://d.example' };

  it('resolves with the servers that did not take the change, each with what it said', async () => {
    const answers: Record<string, () => Promise<Response>> = {
      'https://a.example': async () => new Response('{}'),
      'https://c.example': async () => new Response('{"error":"Profile picture is too large"}', { status: 413 }),
      'https://d.example': async () => {
        throw new Error('offline');
      },
    };
    authedFetch.mockImplementation((url: string) => answers[url]!());
    const refusals = await broadcastProfilePatch([SERVER_A, SERVER_B, C, D], { username: 'zed', pfp: 'data:x' });
    expect(refusals).toEqual([
      { server: C, status: 413, error: 'Profile picture is too large' },
      { server: D, status: null, error: null },
    ]);
  });

  it('counts an answer without a JSON error, and a server that never answers, as refusals', async () => {
    vi.useFakeTimers();
    try {
      authedFetch.mockImplementation((url: string) =>
        url === C.url ? Promise.resolve(new Response('<html>', { status: 502 })) : new Promise<Response>(() => undefined),
      );
      const result = broadcastProfilePatch([C, D], { username: 'zed' });
      await vi.advanceTimersByTimeAsync(PROFILE_ANSWER_TIMEOUT_MS);
      expect(await result).toEqual([
        { server: C, status: 502, error: null },
        { server: D, status: null, error: null },
      ]);
    } finally {
      vi.useRealTimers();
    }
  });
});
