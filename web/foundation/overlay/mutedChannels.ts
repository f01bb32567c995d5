import { useCallback, useEffect, useRef, useState } from 'react';
import { hydrateCache, readCacheSync, writeCache } from '../store/cache';

const NOTHING_MUTED: ReadonlySet<string> = new Set();

function mutedKey(serverUrl: string): string {
  return `muted_channels_${serverUrl}`;
}

function hideMutedKey(serverUrl: string): string {
  return `hide_muted_channels_${serverUrl}`;
}

function parseMuted(text: string | null): ReadonlySet<string> {
  if (text === null) return NOTHING_MUTED;
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return NOTHING_MUTED;
    return new Set(value.filter((id): id is string => typeof id === 'string'));
  } catch {
    return NOTHING_MUTED;
  }
}

function parseHideMuted(text: string | null): boolean {
  return text === 'true';
}

interface ServerValue<T> {
  serverUrl: string | null;
  value: T;
}

/**
 * Every mounted view of one storage key. The channel list, the header menu's hide toggle and the
 * channel navigation keys each hold their own copy; a change made through one must reach them all.
 */
const viewsOfKey = new Map<string, Set<(value: unknown) => void>>();

/**
 * One persisted per-server value. It starts from the synchronous read, is read again
 * asynchronously whenever the server changes, and an answer for a server that is no longer
 * current is dropped. A change is written at once and shown by every view of the same server.
 */
function usePerServerValue<T>(
  serverUrl: string | null | undefined,
  keyFor: (serverUrl: string) => string,
  parse: (text: string | null) => T,
  empty: T,
): [T, (update: (value: T) => T, encode: (value: T) => string) => void] {
  const url = serverUrl || null;
  const readNow = (u: string | null): T => (u === null ? empty : parse(readCacheSync(keyFor(u))));

  const [state, setState] = useState<ServerValue<T>>(() => ({ serverUrl: url, value: readNow(url) }));

  let current = state;
  if (state.serverUrl !== url) {
    // Never show one server's list under another while the new one is being read.
    current = { serverUrl: url, value: readNow(url) };
    setState(current);
  }
  // Changes build on the newest value, also on one made moments ago and not yet drawn.
  const latest = useRef(current);
  latest.current = current;

  useEffect(() => {
    if (url === null) return undefined;
    let stale = false;
    void hydrateCache(keyFor(url)).then((text) => {
      if (stale) return;
      setState((s) => (s.serverUrl === url ? { serverUrl: url, value: parse(text) } : s));
    });
    const key = keyFor(url);
    const show = (value: unknown) => {
      latest.current = { serverUrl: url, value: value as T };
      setState({ serverUrl: url, value: value as T });
    };
    let views = viewsOfKey.get(key);
    if (!views) viewsOfKey.set(key, (views = new Set()));
    views.add(show);
    return () => {
      stale = true;
      views.delete(show);
      if (views.size === 0) viewsOfKey.delete(key);
    };
    // keyFor and parse are module-level functions; the server URL alone decides what to read.
  }, [url]);

  const change = useCallback(
    (update: (value: T) => T, encode: (value: T) => string) => {
      if (url === null) return;
      const key = keyFor(url);
      const base = latest.current.serverUrl === url ? latest.current.value : readNow(url);
      const value = update(base);
      latest.current = { serverUrl: url, value };
      writeCache(key, encode(value));
      const views = viewsOfKey.get(key);
      if (views && views.size > 0) for (const show of [...views]) show(value);
      else setState({ serverUrl: url, value });
    },
    [url],
  );

  return [url === null ? empty : current.value, change];
}

/** The muted channel ids of one server, persisted per server. */
export function useMutedChannels(serverUrl: string | null | undefined): {
  isMuted: (channelId: string) => boolean;
  toggleMute: (channelId: string) => void;
} {
  const [muted, change] = usePerServerValue(serverUrl, mutedKey, parseMuted, NOTHING_MUTED);

  const isMuted = useCallback((channelId: string) => muted.has(channelId), [muted]);

  const toggleMute = useCallback(
    (channelId: string) =>
      change(
        (ids) => {
          const next = new Set(ids);
          if (next.has(channelId)) next.delete(channelId);
          else next.add(channelId);
          return next;
        },
        (ids) => JSON.stringify([...ids]),
      ),
    [change],
  );

  return { isMuted, toggleMute };
}

/** Whether one server's muted channels are hidden from the channel list, persisted per server. */
export function useHideMutedChannels(serverUrl: string | null | undefined): {
  hideMuted: boolean;
  toggleHideMuted: () => void;
} {
  const [hideMuted, change] = usePerServerValue(serverUrl, hideMutedKey, parseHideMuted, false);

  const toggleHideMuted = useCallback(
    () =>
      change(
        (flag) => !flag,
        (flag) => (flag ? 'true' : 'false'),
      ),
    [change],
  );

  return { hideMuted, toggleHideMuted };
}
