// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from './appStore';
import { claimCachesForIdentity } from './identityScope';
import type { Friend } from '../model';

const ALICE = 'alice-public-key';
const BOB = 'bob-public-key';

const friend: Friend = {
  publicKey: 'carol',
  username: 'Carol',
  pfp: null,
  encryptionPublicKey: '',
  relayServerUrl: 'https://relay.example',
  since: '2024-01-01T00:00:00.000Z',
  safetyNumberVerified: false,
  crossServerKeyMismatch: false,
};

/** Caches as the previous identity left them, plus keys that must survive. */
function seedStorage() {
  localStorage.setItem('friends-cache', JSON.stringify([friend]));
  localStorage.setItem('emoji-cache', JSON.stringify({ s: { version: 'v', list: [] } }));
  localStorage.setItem('active-server-url', 'https://chat.example');
  localStorage.setItem('dm-history:carol', JSON.stringify([]));
  localStorage.setItem('dm-history:dave', JSON.stringify([]));
  localStorage.setItem('app-font', 'poppins');
  localStorage.setItem('members-cache:alice-public-key:https://chat.example', '[]');
}

function seededStore() {
  const store = createAppStore();
  store.getState().appendDirectMessage('carol', {
    id: '1', senderId: 'carol', recipientId: ALICE, content: 'hi', timestamp: '', signature: '',
  });
  store.getState().incrementDmUnread('carol');
  return store;
}

const UNSCOPED = ['friends-cache', 'emoji-cache', 'active-server-url', 'dm-history:carol', 'dm-history:dave'];

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe('claimCachesForIdentity', () => {
  it('the first identity on the machine keeps the caches and becomes their owner', () => {
    seedStorage();
    const store = seededStore();
    const before = store.getState();
    expect(claimCachesForIdentity(ALICE, store)).toBe(false);
    expect(localStorage.getItem('cache-owner')).toBe(ALICE);
    expect(store.getState()).toBe(before);
    for (const key of UNSCOPED) expect(localStorage.getItem(key)).not.toBeNull();
  });

  it('the same identity again changes nothing', () => {
    seedStorage();
    localStorage.setItem('cache-owner', ALICE);
    const store = seededStore();
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    expect(claimCachesForIdentity(ALICE, store)).toBe(false);
    expect(store.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
    for (const key of UNSCOPED) expect(localStorage.getItem(key)).not.toBeNull();
  });

  it("another identity gets none of the previous identity's caches", () => {
    seedStorage();
    localStorage.setItem('cache-owner', ALICE);
    const store = seededStore();
    expect(store.getState().friends).toHaveLength(1);
    expect(store.getState().activeServerUrl).toBe('https://chat.example');

    expect(claimCachesForIdentity(BOB, store)).toBe(true);

    for (const key of UNSCOPED) expect(localStorage.getItem(key)).toBeNull();
    expect(localStorage.getItem('cache-owner')).toBe(BOB);
    expect(localStorage.getItem('app-font')).toBe('poppins');
    expect(localStorage.getItem('members-cache:alice-public-key:https://chat.example')).toBe('[]');
    expect(store.getState()).toMatchObject({
      friends: [],
      customEmojis: {},
      activeServerUrl: null,
      dmCache: {},
      dmUnread: {},
      appFont: 'poppins',
    });
    // A store built from what is left shows nothing of the previous identity either.
    const fresh = createAppStore().getState();
    expect(fresh.friends).toEqual([]);
    expect(fresh.customEmojis).toEqual({});
    expect(fresh.activeServerUrl).toBeNull();
  });

  it('a second claim by the new owner keeps what it has written since', () => {
    localStorage.setItem('cache-owner', ALICE);
    const store = createAppStore();
    claimCachesForIdentity(BOB, store);
    store.getState().setFriends([friend]);
    expect(claimCachesForIdentity(BOB, store)).toBe(false);
    expect(localStorage.getItem('friends-cache')).toBe(JSON.stringify([friend]));
  });

  it.each([
    ['reads', { getItem: () => { throw new Error('denied'); } }],
    ['writes', { setItem: () => { throw new Error('quota'); } }],
    ['removals', { removeItem: () => { throw new Error('denied'); } }],
  ])('ignores storage errors on %s', (_name, overrides) => {
    localStorage.setItem('cache-owner', ALICE);
    const store = createAppStore();
    const real = localStorage;
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => real.getItem(k),
      setItem: (k: string, v: string) => real.setItem(k, v),
      removeItem: (k: string) => real.removeItem(k),
      key: (i: number) => real.key(i),
      get length() {
        return real.length;
      },
      ...overrides,
    });
    expect(() => claimCachesForIdentity(BOB, store)).not.toThrow();
  });

  it('uses the global store by default', () => {
    expect(claimCachesForIdentity(ALICE)).toBe(false);
    expect(localStorage.getItem('cache-owner')).toBe(ALICE);
  });
});
