// Keeps the active server's data in the store fresh: the persisted channel lists first, then the
// server's answers, and again after every reconnect of its socket, since events sent while the
// socket was down are lost.

import { useEffect, useMemo, useState } from 'react';
import { addReconnectListener } from '../session/socketRegistry';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { hydrateChannelsFromCache, loadMyPermissions, loadServerData } from './serverLoaders';

/** A flapping connection must not reload the whole server at every reopen. */
export const RECONNECT_RELOAD_GAP_MS = 2000;

/** Whether a reconnect may reload, given when the previous reconnect load started (null: none). */
export function reconnectReloadDue(previousStart: number | null, now: number): boolean {
  return previousStart === null || now - previousStart >= RECONNECT_RELOAD_GAP_MS;
}

/**
 * Loads the active server and reloads it after reconnects. Returns whether the server's channel
 * list has been answered since the page loaded.
 */
export function useActiveServerData(serverUrl: string | null, myPublicKey: string): { channelsLoaded: boolean } {
  const [loadedFor, setLoadedFor] = useState<ReadonlySet<string>>(() => new Set());

  useEffect(() => {
    if (!serverUrl) return undefined;
    let alive = true;
    const markLoaded = () => {
      if (!alive) return;
      setLoadedFor((known) => (known.has(serverUrl) ? known : new Set([...known, serverUrl])));
    };

    void hydrateChannelsFromCache(serverUrl, myPublicKey).catch(() => undefined);
    void loadServerData(serverUrl, myPublicKey, markLoaded);

    // Only reconnect loads count for the gap: the first one after the initial load runs at once.
    let previousReconnectLoad: number | null = null;
    const removeListener = addReconnectListener(serverUrl, () => {
      const now = Date.now();
      if (!reconnectReloadDue(previousReconnectLoad, now)) return;
      previousReconnectLoad = now;
      void loadServerData(serverUrl, myPublicKey, markLoaded);
    });

    return () => {
      alive = false;
      removeListener();
    };
  }, [serverUrl, myPublicKey]);

  return { channelsLoaded: serverUrl !== null && loadedFor.has(serverUrl) };
}

/** The saved servers the user is a member of: neither waiting for approval nor removed. */
export function joinedServerUrls(servers: readonly ServerEntry[]): string[] {
  return servers.filter((server) => !server.pending && !server.kicked).map((server) => server.url);
}

/**
 * Every joined server's permissions and base role, loaded once each, so that menus of servers
 * that are not active (the rail's context menu) can tell what the user may do there.
 */
export function useJoinedServerPermissions(servers: readonly ServerEntry[]): void {
  const urlsKey = JSON.stringify(joinedServerUrls(servers));
  const urls = useMemo(() => JSON.parse(urlsKey) as string[], [urlsKey]);

  useEffect(() => {
    const held = useAppStore.getState().myPermissions;
    for (const url of urls) {
      if (held[url] === undefined) void loadMyPermissions(url).catch(() => undefined);
    }
  }, [urls]);
}
