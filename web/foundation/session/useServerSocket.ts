// View-level access to the server sockets. A subscription is keyed by the server URL alone:
// redrawing a view with a new handler or callback does not subscribe again, the latest one is
// simply called.

import { useEffect, useLayoutEffect, useRef } from 'react';
import {
  addReconnectListener,
  subscribeServerSocket,
  type ServerSocketHandler,
  type ServerSocketRef,
} from './socketRegistry';

/**
 * Listens to the server's socket while the view is shown and the URL is not null. The optional
 * reference always points to the server's newest socket.
 */
export function useServerSocket(
  serverUrl: string | null,
  handler: ServerSocketHandler,
  socketRef?: ServerSocketRef,
): void {
  const latestHandler = useRef(handler);
  const latestRef = useRef(socketRef);
  useLayoutEffect(() => {
    latestHandler.current = handler;
    latestRef.current = socketRef;
  });

  useEffect(() => {
    if (serverUrl === null) return undefined;
    return subscribeServerSocket(serverUrl, (message) => latestHandler.current(message), latestRef.current);
  }, [serverUrl]);
}

/** Runs the latest callback whenever the server's socket opens again after a drop. */
export function useSocketReconnect(serverUrl: string | null, callback: () => void): void {
  const latestCallback = useRef(callback);
  useLayoutEffect(() => {
    latestCallback.current = callback;
  });

  useEffect(() => {
    if (serverUrl === null) return undefined;
    return addReconnectListener(serverUrl, () => latestCallback.current());
  }, [serverUrl]);
}
