// Back/forward through visited channels, and the toggle between the direct-message view and the
// last active server.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import {
  canGoBack,
  canGoForward,
  endPendingStep,
  PENDING_STEP_MS,
  recordVisit,
  startHistory,
  stepHistory,
} from './navigationHistory';

export interface NavigationHistoryInput {
  activeServerUrl: string | null;
  activeChannelId: string | null;
  /** The active server answered with its channel list (so an empty list is really empty). */
  channelsLoaded: boolean;
  activeChannelCount: number;
  servers: readonly ServerEntry[];
  selectServer(url: string | null): void;
  selectChannelOn(serverUrl: string, channelId: string): void;
}

export interface NavigationControls {
  goBack(): void;
  goForward(): void;
  canGoBack: boolean;
  canGoForward: boolean;
  toggleLastServer(): void;
}

function loadedChannelIds(serverUrl: string): string[] {
  return (useAppStore.getState().cache[serverUrl]?.channels ?? []).map((channel) => channel.id);
}

export function useNavigationHistory(input: NavigationHistoryInput): NavigationControls {
  const { activeServerUrl, activeChannelId, channelsLoaded, activeChannelCount, selectServer, selectChannelOn } = input;
  const [history, setHistory] = useState(() => startHistory(activeServerUrl, activeChannelId));

  const knownEmpty = channelsLoaded && activeChannelCount === 0;
  useEffect(() => {
    setHistory((current) => recordVisit(current, { server: activeServerUrl, channel: activeChannelId }, knownEmpty));
  }, [activeServerUrl, activeChannelId, knownEmpty]);

  const pendingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (pendingTimer.current !== null) clearTimeout(pendingTimer.current);
    },
    [],
  );

  const step = useCallback(
    (delta: -1 | 1) => {
      const next = stepHistory(history, delta, activeServerUrl, loadedChannelIds);
      if (!next) return;
      if (pendingTimer.current !== null) clearTimeout(pendingTimer.current);
      pendingTimer.current = null;
      const { entry } = next;
      if (next.pending && entry.server !== null) {
        const server = entry.server;
        pendingTimer.current = setTimeout(() => {
          pendingTimer.current = null;
          setHistory((current) => endPendingStep(current, server));
        }, PENDING_STEP_MS);
      }
      setHistory(next.history);
      // The channel first: it is held for the server until that server is the active one.
      if (entry.server !== null && entry.channel !== null) selectChannelOn(entry.server, entry.channel);
      selectServer(entry.server);
    },
    [history, activeServerUrl, selectServer, selectChannelOn],
  );

  const goBack = useCallback(() => step(-1), [step]);
  const goForward = useCallback(() => step(1), [step]);

  const lastActiveServer = useRef<string | null>(activeServerUrl);
  useEffect(() => {
    if (activeServerUrl) lastActiveServer.current = activeServerUrl;
  }, [activeServerUrl]);

  const { servers } = input;
  const toggleLastServer = useCallback(() => {
    if (activeServerUrl !== null) {
      selectServer(null);
      return;
    }
    const last = lastActiveServer.current;
    // A server left, banned or removed since then is not brought back.
    const entry = servers.find((server) => server.url === last);
    if (last && entry && !entry.pending && !entry.kicked) selectServer(last);
  }, [activeServerUrl, servers, selectServer]);

  return {
    goBack,
    goForward,
    canGoBack: canGoBack(history),
    canGoForward: canGoForward(history),
    toggleLastServer,
  };
}
