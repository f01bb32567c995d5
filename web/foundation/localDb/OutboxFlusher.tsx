// Keeps retrying the outbox while the app runs: at start, on a timer, and whenever the window
// comes back online or into focus. Draws nothing.

import { useEffect } from 'react';
import { isDesktopHost } from '../host/hostBridge';
import type { Identity } from '../model';
import { flushOutbox } from './outbox';

export const OUTBOX_FLUSH_INTERVAL_MS = 15_000;

/** The servers whose queued messages may be posted: joined, and not removed by a moderator. */
export function flushableServerUrls(identity: Identity): string[] {
  return identity.servers.filter((server) => !server.pending && !server.kicked).map((server) => server.url);
}

export function OutboxFlusher({ identity }: { identity: Identity | null }): null {
  const servers = identity?.servers;
  useEffect(() => {
    if (!isDesktopHost || !identity) return undefined;
    const flushAll = () => {
      for (const url of flushableServerUrls(identity)) void flushOutbox(identity, url).catch(() => undefined);
    };
    flushAll();
    const timer = window.setInterval(flushAll, OUTBOX_FLUSH_INTERVAL_MS);
    window.addEventListener('online', flushAll);
    window.addEventListener('focus', flushAll);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener('online', flushAll);
      window.removeEventListener('focus', flushAll);
    };
  }, [identity, servers]);
  return null;
}
