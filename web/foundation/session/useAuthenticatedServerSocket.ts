// A server socket for background listeners: the first connection should carry a session token,
// so the socket is opened only once the attempt to get one is over, whether it worked or not.

import { useEffect, useState } from 'react';
import { ensureSessionToken } from './apiClient';
import type { ServerSocketHandler } from './socketRegistry';
import { useServerSocket } from './useServerSocket';

/** Listens to the server's socket while mounted, after its session token attempt has settled. */
export function useAuthenticatedServerSocket(serverUrl: string, handler: ServerSocketHandler): void {
  // The URL whose session token attempt has finished.
  const [readyUrl, setReadyUrl] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    const settle = () => {
      if (current) setReadyUrl(serverUrl);
    };
    ensureSessionToken(serverUrl).then(settle, settle);
    return () => {
      current = false;
    };
  }, [serverUrl]);

  useServerSocket(readyUrl === serverUrl ? serverUrl : null, handler);
}
