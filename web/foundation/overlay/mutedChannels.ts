import { useCallback, useEffect, useState } from 'react';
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
 * One persisted per-server value. It starts from the synchronous read, is read again
 * asynchronously whenever the server changes, and an answer for a server that is no longer
 * current is dropped.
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

  useEffect(() => {
    if (url === null) return undefined;
    let stale = false;
    void hydrateCache(keyFor(url)).then((text) => {
      if (stale) return;
      setState((s) => (s.serverUrl === url ? { serverUrl: url, value: parse(text) } : s));
    });
    return () => {
      stale = true;
    };
    // keyFor and parse are module-level functions; the server URL alone decides what to read.
  }, [url]);

  const change = useCallback(
    (update: (value: T) => T, encode: (value: T) => string) => {
      if (url === null) return;
      setState((s) => {
        if (s.serverUrl !== url) return s;
        const value = update(s.value);
        // Writing the same text twice (a re-run updater) is harmless.
        writeCache(keyFor(url), encode(value));
        return { serverUrl: url, value };
      });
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
