import type { StoreApi } from 'zustand';
import { useAppStore, type AppState } from './appStore';
import { PERSISTED_KEYS } from './persistedKeys';
import { readCacheSync, removeCache, writeCache } from './cache';

/** Public key of the identity the unscoped caches below belong to. */
const CACHE_OWNER_KEY = 'cache-owner';

/** Caches whose keys carry no identity, so they must be claimed by one. */
const UNSCOPED_KEYS = [
  PERSISTED_KEYS.friendsCache,
  PERSISTED_KEYS.emojiCache,
  PERSISTED_KEYS.activeServerUrl,
] as const;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function tryRemove(key: string): void {
  // Best effort: the in-memory store is reset regardless.
  removeCache(key);
}

function dmHistoryKeys(): string[] {
  const keys: string[] = [];
  try {
    const store = storage();
    if (!store) return keys;
    for (let i = 0; i < store.length; i++) {
      const key = store.key(i);
      if (key !== null && key.startsWith(PERSISTED_KEYS.dmHistoryPrefix)) keys.push(key);
    }
  } catch {
    // Enumerating failed; the keys we did collect are still removed.
  }
  return keys;
}

/**
 * Friends, direct-message history, custom emojis and the last active server are cached under
 * keys that name no identity. Before an identity's data is shown, make sure those caches are
 * its own: when another identity left them behind, wipe them from storage and from the store.
 *
 * The first identity seen on a machine simply claims what is there, since caches written before
 * ownership was recorded can only have come from the one identity that existed then.
 *
 * Returns whether anything was cleared.
 */
export function claimCachesForIdentity(
  publicKey: string,
  store: Pick<StoreApi<AppState>, 'setState'> = useAppStore,
): boolean {
  const owner = readCacheSync(CACHE_OWNER_KEY);
  if (owner === publicKey) return false;
  if (owner === null) {
    writeCache(CACHE_OWNER_KEY, publicKey);
    return false;
  }

  for (const key of [...UNSCOPED_KEYS, ...dmHistoryKeys()]) tryRemove(key);
  store.setState({
    friends: [],
    customEmojis: {},
    activeServerUrl: null,
    dmCache: {},
    dmUnread: {},
  });
  writeCache(CACHE_OWNER_KEY, publicKey);
  return true;
}
