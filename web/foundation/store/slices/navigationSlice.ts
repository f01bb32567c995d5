import type { ServerEntry } from '../../model';
import { readCacheSync, writeCache } from '../cache';
import { PERSISTED_KEYS } from '../persistedKeys';
import type { StoreSet } from './storeSet';

export interface NavigationSlice {
  activeServerUrl: string | null;
  activeDmFriendPublicKey: string | null;
  setActiveServerUrl: (url: string | null) => void;
  setActiveServer: (entry: ServerEntry) => void;
  setActiveDmFriendPublicKey: (key: string | null) => void;
}

export function createNavigationSlice(set: StoreSet<NavigationSlice>): NavigationSlice {
  const storedActiveServer = readCacheSync(PERSISTED_KEYS.activeServerUrl);
  return {
    activeServerUrl: storedActiveServer ? storedActiveServer : null,
    activeDmFriendPublicKey: null,
    setActiveServerUrl: (url) =>
      set(() => {
        writeCache(PERSISTED_KEYS.activeServerUrl, url ?? '');
        return { activeServerUrl: url };
      }),
    setActiveServer: (entry) =>
      set(() => {
        writeCache(PERSISTED_KEYS.activeServerUrl, entry.url);
        return { activeServerUrl: entry.url };
      }),
    setActiveDmFriendPublicKey: (key) => set(() => ({ activeDmFriendPublicKey: key })),
  };
}
