// What survives a restart lives in the web view's local storage, which holds about 5 MB for the
// whole program. Two kinds of things are kept there: the user's own (settings, drafts, key
// bindings, what the user muted) and copies of what servers sent (channel and member lists,
// profiles, emojis, friends, direct-message history), kept only so that they show at once on the
// next start. Servers decide how much they send, so their copies have a budget: each server's
// lists and the profiles it answered at most `perServer`, all copies of servers' data together at
// most `allServers`; a copy over it is not kept. The user's own data comes first: when a write of it finds the storage full,
// servers' copies make room, largest first; a write that still fails is logged as an error, never
// dropped in silence, and the caller keeps the value in memory.
//
// Reads never throw (a storage error reads as "absent").

const KiB = 1024;
const MiB = 1024 * KiB;

export const STORAGE_BUDGET = {
  /** One server's channel and member lists and the profiles it answered. */
  perServer: 1 * MiB,
  /** Every copy of servers' data together; the rest of the storage stays for the user's own. */
  allServers: 3 * MiB,
} as const;

/** Keys of copies of what servers sent; every other key is the user's own data. */
const SERVER_COPY_PREFIXES = ['channels-cache:', 'members-cache:', 'user:', 'avatar:', 'emoji-cache', 'friends-cache', 'dm-history:'];
/** Copies of one server's lists: "<prefix><identity key>:<server URL>". */
const PER_SERVER_PREFIXES = ['channels-cache:', 'members-cache:'];
/** A user's profile as one server answered it: a record naming that server. */
const PROFILE_PREFIX = 'user:';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readCacheSync(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export async function hydrateCache(key: string): Promise<string | null> {
  return readCacheSync(key);
}

/** Parses the JSON text under a key; absent or unreadable text gives the fallback. */
export function readJsonCacheSync<T>(key: string, fallback: T): T {
  const text = readCacheSync(key);
  if (text === null) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function isServerCopyKey(key: string): boolean {
  return SERVER_COPY_PREFIXES.some((prefix) => key.startsWith(prefix));
}

/**
 * The server a copy belongs to: from the key for a server's lists, from the stored record for a
 * profile (which names the server it came from); null for copies that gather several servers'.
 */
export function serverOfCopy(key: string, text: string): string | null {
  const prefix = PER_SERVER_PREFIXES.find((p) => key.startsWith(p));
  if (prefix !== undefined) {
    const rest = key.slice(prefix.length);
    const colon = rest.indexOf(':');
    return colon < 0 ? null : rest.slice(colon + 1);
  }
  if (!key.startsWith(PROFILE_PREFIX)) return null;
  try {
    const record = JSON.parse(text) as { serverUrl?: unknown } | null;
    return typeof record?.serverUrl === 'string' ? record.serverUrl : null;
  } catch {
    return null;
  }
}

/** What an entry costs the storage: its characters, two bytes each once any is beyond Latin-1. */
export function storedSize(key: string, text: string): number {
  const wide = (s: string) => /[^\u0000-\u00ff]/.test(s);
  return key.length * (wide(key) ? 2 : 1) + text.length * (wide(text) ? 2 : 1);
}

interface StoredCopy {
  size: number;
  server: string | null;
}

// The size and server of every copy of servers' data, by key: read from the storage when needed,
// then kept up to date by the writes of this module (the only writer of such copies).
let copies: Map<string, StoredCopy> | null = null;

function storedCopies(store: Storage): Map<string, StoredCopy> {
  if (copies !== null) return copies;
  copies = new Map();
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    if (key === null || !isServerCopyKey(key)) continue;
    const text = store.getItem(key) ?? '';
    copies.set(key, { size: storedSize(key, text), server: serverOfCopy(key, text) });
  }
  return copies;
}

function removeCopy(store: Storage, key: string): void {
  store.removeItem(key);
  copies?.delete(key);
}

/** Removes what is stored under a key. */
export function removeCache(key: string): void {
  const store = storage();
  if (store === null) return;
  try {
    removeCopy(store, key);
  } catch {
    // Best effort, as every other storage error.
  }
}

/** Forgets what is known of the storage (tests that change it behind this module's back). */
export function resetStorageBudgetForTests(): void {
  copies = null;
}

/** Which budget a copy would go over, or null when it fits. */
function budgetExceeded(stored: ReadonlyMap<string, StoredCopy>, key: string, copy: StoredCopy): string | null {
  let total = copy.size;
  let ofServer = copy.size;
  for (const [other, held] of stored) {
    if (other === key) continue;
    total += held.size;
    if (copy.server !== null && held.server === copy.server) ofServer += held.size;
  }
  if (total > STORAGE_BUDGET.allServers) return "all servers' copies";
  if (copy.server !== null && ofServer > STORAGE_BUDGET.perServer) return `the copies of ${copy.server}`;
  return null;
}

function isQuotaError(error: unknown): boolean {
  return error instanceof DOMException && (error.name === 'QuotaExceededError' || error.code === 22);
}

/**
 * Writes under a key. A copy of what a server sent goes through its budget (`writeServerCopy`).
 * The user's own data comes first: when the storage is full, copies of servers' data make room,
 * largest first, until it fits. True when written; false (logged as an error) when it could not
 * be, and the caller keeps the value in memory.
 */
export function writeCache(key: string, text: string): boolean {
  if (isServerCopyKey(key)) return writeServerCopy(key, text);
  const store = storage();
  if (store === null) return false;
  let counted = false;
  for (;;) {
    try {
      store.setItem(key, text);
      return true;
    } catch (error) {
      if (!isQuotaError(error)) return reportLost(key, error);
      // What is really stored now, whoever wrote it.
      if (!counted) copies = null;
      counted = true;
      const largest = [...storedCopies(store)].sort((a, b) => b[1].size - a[1].size)[0];
      if (largest === undefined) return reportLost(key, error);
      removeCopy(store, largest[0]);
      console.warn(`Dropped the stored copy "${largest[0]}" to make room for "${key}"`);
    }
  }
}

function reportLost(key: string, error: unknown): false {
  console.error(`Could not save "${key}" on this computer; it is kept only until the program ends (${String(error)})`);
  return false;
}

/**
 * Writes a copy of what a server sent, within the budget: that server's lists within `perServer`,
 * all servers' copies within `allServers`. A copy over it is not kept (an older one under the key
 * goes too, so a stale copy never outlives a refused one) and the refusal is logged. True when
 * written.
 */
export function writeServerCopy(key: string, text: string): boolean {
  const store = storage();
  if (store === null) return false;
  const copy = { size: storedSize(key, text), server: serverOfCopy(key, text) };
  let over = budgetExceeded(storedCopies(store), key, copy);
  if (over !== null) {
    // Counted again from what is really stored before anything is refused.
    copies = null;
    over = budgetExceeded(storedCopies(store), key, copy);
  }
  try {
    if (over !== null) {
      removeCopy(store, key);
      console.warn(`Did not keep "${key}" (${copy.size} bytes): ${over} would go over their storage budget`);
      return false;
    }
    store.setItem(key, text);
    storedCopies(store).set(key, copy);
    return true;
  } catch (error) {
    try {
      removeCopy(store, key);
    } catch {
      // Nothing more to undo.
    }
    console.warn(`Did not keep "${key}": ${String(error)}`);
    return false;
  }
}
