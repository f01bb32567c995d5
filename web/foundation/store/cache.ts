// Settings that survive a restart live in the web view's local storage. Reads never throw (a
// storage error reads as "absent") and writes never throw (a failed write only loses persistence).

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

export function writeCache(key: string, text: string): void {
  try {
    storage()?.setItem(key, text);
  } catch {
    // Quota or a disabled storage: the state still changes, only persistence is lost.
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
