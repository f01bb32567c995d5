// One live socket per chat server for the whole web client, shared by every view that listens to
// that server. The first subscriber opens it, the last one to leave closes it; in between the
// registry keeps it alive on its own: heartbeats, a watchdog that replaces a silent socket, a
// probe when the window wakes up, and reconnection with exponential back-off and jitter.

import { isSecureOrLocalUrl } from '../addressRules';
import { checkSocketMessage } from '../schemas/socketEvents';
import { authenticate, getApiClientConfig } from './apiClient';
import { HEARTBEAT, type ClientSocketMessage, type ServerSocketMessage } from './socketMessages';
import { effectiveWsTiming } from './wsTiming';

export type ServerSocketHandler = (message: ServerSocketMessage) => void;

/** A caller-owned reference that always points to the server's newest socket. */
export interface ServerSocketRef {
  current: WebSocket | null;
}

export type ServerSocketFactory = (url: string) => WebSocket;

/** The parts of a window the wake-up probe listens to. */
export interface WakeUpTarget {
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
  readonly document: {
    readonly visibilityState: DocumentVisibilityState;
    addEventListener(type: string, listener: () => void): void;
    removeEventListener(type: string, listener: () => void): void;
  };
}

type Timer = ReturnType<typeof setTimeout>;

const CONNECTING = 0;
const OPEN = 1;
/** The normal-closure code: the server is done with us, so no reconnect follows. */
const NORMAL_CLOSURE = 1000;
/** How long a replaced socket may stay open while its successor connects. */
const REPLACED_SOCKET_GRACE_MS = 3000;

interface ServerState {
  /** The registered socket. */
  socket: WebSocket | null;
  /** Insertion order is delivery order. */
  subscribers: Set<ServerSocketHandler>;
  socketRefs: Set<ServerSocketRef>;
  /** When the socket opened or last received anything. */
  lastSeen: number;
  /** Reconnect attempts since the last successful open. */
  attempts: number;
  reconnectTimer: Timer | null;
  probeTimer: Timer | null;
  /** The socket opened at least once since the subscriptions began. */
  openedOnce: boolean;
}

interface SocketState {
  opened: boolean;
  /** Set before the client itself closes the socket, so its close causes nothing. */
  closedByUs: boolean;
  /** Cancels the heartbeat and watchdog intervals. */
  stop: () => void;
  /** Run at the first open: close the sockets this one replaced. */
  onFirstOpen: (() => void)[];
}

const defaultFactory: ServerSocketFactory = (url) => new WebSocket(url);
let socketFactory: ServerSocketFactory = defaultFactory;

const servers = new Map<string, ServerState>();
const socketStates = new WeakMap<WebSocket, SocketState>();
/** Reconnect listeners belong to whoever registered them and outlive the server's subscriptions. */
const reconnectListeners = new Map<string, Set<() => void>>();
/** Close functions of replaced sockets that have not been closed yet. */
const replacedSockets = new Set<() => void>();
let removeWakeUpProbes: (() => void) | null = null;

/** Makes every later socket with this factory; without one, with `new WebSocket(url)`. */
export function setServerSocketFactory(factory?: ServerSocketFactory): void {
  socketFactory = factory ?? defaultFactory;
}

function stateFor(serverUrl: string): ServerState {
  let server = servers.get(serverUrl);
  if (!server) {
    server = {
      socket: null,
      subscribers: new Set(),
      socketRefs: new Set(),
      lastSeen: 0,
      attempts: 0,
      reconnectTimer: null,
      probeTimer: null,
      openedOnce: false,
    };
    servers.set(serverUrl, server);
  }
  return server;
}

function isLive(socket: WebSocket | null): socket is WebSocket {
  return socket !== null && (socket.readyState === CONNECTING || socket.readyState === OPEN);
}

function socketAddress(serverUrl: string, token: string | null): string {
  let base = serverUrl;
  if (base.startsWith('https://')) base = `wss://${base.slice('https://'.length)}`;
  else if (base.startsWith('http://')) base = `ws://${base.slice('http://'.length)}`;
  return `${base}/ws?token=${encodeURIComponent(token ?? '')}`;
}

function closeQuietly(socket: WebSocket): void {
  try {
    socket.close(NORMAL_CLOSURE);
  } catch {
    // Already closing or broken: there is nothing left to release.
  }
}

function sendHeartbeat(socket: WebSocket): void {
  try {
    socket.send(HEARTBEAT);
  } catch {
    // The watchdog notices a socket that cannot carry anything.
  }
}

function clearTimers(server: ServerState): void {
  if (server.reconnectTimer !== null) clearTimeout(server.reconnectTimer);
  if (server.probeTimer !== null) clearTimeout(server.probeTimer);
  server.reconnectTimer = null;
  server.probeTimer = null;
}

/** Stops a socket's intervals and marks it as closed by us before anything closes it. */
function retire(socket: WebSocket): void {
  const state = socketStates.get(socket);
  if (!state) return;
  state.closedByUs = true;
  state.stop();
}

function runReconnectListeners(serverUrl: string): void {
  for (const listener of reconnectListeners.get(serverUrl) ?? []) {
    try {
      listener();
    } catch (error) {
      console.error(`A reconnect listener of ${serverUrl} failed`, error);
    }
  }
}

function handleOpen(serverUrl: string, socket: WebSocket, state: SocketState): void {
  state.opened = true;
  for (const closeReplaced of state.onFirstOpen.splice(0)) closeReplaced();

  // A socket replaced or given up while it was connecting stays silent until it is closed.
  const server = servers.get(serverUrl);
  if (!server || server.socket !== socket) return;

  server.attempts = 0;
  server.lastSeen = Date.now();
  sendHeartbeat(socket);

  const timing = effectiveWsTiming();
  const heartbeat = setInterval(() => {
    if (socket.readyState === OPEN) sendHeartbeat(socket);
  }, timing.heartbeatMs);
  const watchdog = setInterval(() => {
    const current = servers.get(serverUrl);
    if (!current || current.socket !== socket) return;
    if (Date.now() - current.lastSeen > effectiveWsTiming().deadAfterMs) forceReconnect(serverUrl);
  }, timing.watchdogMs);
  state.stop = () => {
    clearInterval(heartbeat);
    clearInterval(watchdog);
  };

  if (server.openedOnce) runReconnectListeners(serverUrl);
  server.openedOnce = true;
}

function handleMessage(serverUrl: string, socket: WebSocket, data: unknown): void {
  const server = servers.get(serverUrl);
  if (!server || server.socket !== socket) return;
  server.lastSeen = Date.now();
  // Checked here, once, so no subscriber ever meets a message of the wrong shape.
  const event = checkSocketMessage(data, serverUrl);
  if (event === null || event.type === 'HEARTBEAT_ACK') return;
  // Each subscriber in its own guard: one failing view must not starve the others.
  for (const subscriber of server.subscribers) {
    try {
      subscriber(event);
    } catch (error) {
      console.error(`A socket subscriber of ${serverUrl} failed on ${event.type}`, error);
    }
  }
}

function handleClose(serverUrl: string, socket: WebSocket, state: SocketState, code: number): void {
  state.stop();
  const server = servers.get(serverUrl);
  if (!server || server.socket !== socket) return;
  server.socket = null;
  if (state.closedByUs || code === NORMAL_CLOSURE || server.subscribers.size === 0) return;
  if (state.opened) {
    scheduleReconnect(serverUrl);
    return;
  }
  // Never opened: most likely a refused or expired token, so log in afresh before trying again.
  void authenticate(serverUrl)
    .catch(() => undefined)
    .then(() => scheduleReconnect(serverUrl));
}

/**
 * The server's registered socket when it is connecting or open; otherwise a new one. Returns
 * null, opening nothing, for a plain ws address to a public host.
 */
export function openServerSocket(serverUrl: string): WebSocket | null {
  const registered = servers.get(serverUrl)?.socket ?? null;
  if (isLive(registered)) return registered;

  // The web view would open plain ws to any host and hand it the token, so this is the gate.
  if (!isSecureOrLocalUrl(serverUrl)) {
    console.error(`Not opening a socket to ${serverUrl}: refusing to send credentials over an insecure connection`);
    return null;
  }

  const token = getApiClientConfig().getSessionToken(serverUrl);
  const socket = socketFactory(socketAddress(serverUrl, token));
  const state: SocketState = { opened: false, closedByUs: false, stop: () => undefined, onFirstOpen: [] };
  socketStates.set(socket, state);

  const server = stateFor(serverUrl);
  server.socket = socket;
  for (const ref of server.socketRefs) ref.current = socket;

  socket.onopen = () => handleOpen(serverUrl, socket, state);
  socket.onmessage = (event) => handleMessage(serverUrl, socket, event.data);
  socket.onclose = (event) => handleClose(serverUrl, socket, state, event.code);
  return socket;
}

/** Arms the server's one reconnect timer, with exponential back-off and jitter. */
export function scheduleReconnect(serverUrl: string): void {
  const server = servers.get(serverUrl);
  if (!server || server.subscribers.size === 0 || server.reconnectTimer !== null) return;
  server.attempts += 1;
  const { backoffBaseMs, backoffMaxMs } = effectiveWsTiming();
  const backoff = Math.min(backoffMaxMs, backoffBaseMs * 2 ** Math.max(0, server.attempts - 1));
  const delay = Math.round(backoff * (0.5 + 0.5 * Math.random()));
  server.reconnectTimer = setTimeout(() => {
    server.reconnectTimer = null;
    if (servers.get(serverUrl) === server && server.subscribers.size > 0) openServerSocket(serverUrl);
  }, delay);
}

/** Retires a replaced socket and returns the function that closes it, once; a timer calls it too. */
function closeAfterReplacement(socket: WebSocket): () => void {
  retire(socket);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    clearTimeout(timer);
    replacedSockets.delete(close);
    closeQuietly(socket);
  };
  const timer = setTimeout(close, REPLACED_SOCKET_GRACE_MS);
  replacedSockets.add(close);
  return close;
}

/**
 * Replaces the server's socket at once. The old one goes silent now and is closed when the new
 * one opens, or after a grace period, whichever comes first.
 */
export function forceReconnect(serverUrl: string): WebSocket | null {
  const server = servers.get(serverUrl);
  const old = server?.socket ?? null;
  if (server) {
    server.socket = null;
    clearTimers(server);
  }

  const closeOld = old ? closeAfterReplacement(old) : null;
  const next = openServerSocket(serverUrl);
  if (next && closeOld) socketStates.get(next)?.onFirstOpen.push(closeOld);
  return next;
}

/** Checks every subscribed server's socket after the window wakes up or comes back online. */
export function probeServerSockets(): void {
  for (const [serverUrl, server] of [...servers]) {
    if (server.subscribers.size === 0) continue;
    const socket = server.socket;
    if (!socket) {
      if (server.reconnectTimer !== null) clearTimeout(server.reconnectTimer);
      server.reconnectTimer = null;
      server.attempts = 0;
      openServerSocket(serverUrl);
      continue;
    }
    if (socket.readyState === CONNECTING) continue;
    if (socket.readyState !== OPEN) {
      forceReconnect(serverUrl);
      continue;
    }

    const probedAt = Date.now();
    try {
      socket.send(HEARTBEAT);
    } catch {
      forceReconnect(serverUrl);
      continue;
    }
    if (server.probeTimer !== null) clearTimeout(server.probeTimer);
    server.probeTimer = setTimeout(() => {
      server.probeTimer = null;
      if (servers.get(serverUrl) === server && server.socket === socket && server.lastSeen < probedAt) {
        forceReconnect(serverUrl);
      }
    }, effectiveWsTiming().probeTimeoutMs);
  }
}

/** Runs the callback on every open of the server's socket after the first; returns its remover. */
export function addReconnectListener(serverUrl: string, callback: () => void): () => void {
  let listeners = reconnectListeners.get(serverUrl);
  if (!listeners) {
    listeners = new Set();
    reconnectListeners.set(serverUrl, listeners);
  }
  const owned = listeners;
  const listener = () => callback();
  owned.add(listener);
  return () => {
    owned.delete(listener);
    if (owned.size === 0 && reconnectListeners.get(serverUrl) === owned) reconnectListeners.delete(serverUrl);
  };
}

/** Wires the window's wake-up signals to the probe; later calls do nothing. */
export function installWakeUpProbes(win: WakeUpTarget = window): void {
  if (removeWakeUpProbes) return;
  const onWake = () => probeServerSockets();
  const onVisibility = () => {
    if (win.document.visibilityState === 'visible') probeServerSockets();
  };
  win.addEventListener('online', onWake);
  win.addEventListener('focus', onWake);
  win.document.addEventListener('visibilitychange', onVisibility);
  removeWakeUpProbes = () => {
    win.removeEventListener('online', onWake);
    win.removeEventListener('focus', onWake);
    win.document.removeEventListener('visibilitychange', onVisibility);
  };
}

/** Closes the server's socket and forgets everything about it but its reconnect listeners. */
function shutDown(serverUrl: string, server: ServerState): void {
  servers.delete(serverUrl);
  clearTimers(server);
  const socket = server.socket;
  server.socket = null;
  if (socket) {
    retire(socket);
    closeQuietly(socket);
  }
}

/**
 * Adds a handler to the server's subscribers (and the reference to its socket references) and
 * opens the socket if needed. The returned function undoes it; the last one out closes the socket.
 */
export function subscribeServerSocket(
  serverUrl: string,
  handler: ServerSocketHandler,
  socketRef?: ServerSocketRef,
): () => void {
  if (typeof window !== 'undefined') installWakeUpProbes(window);
  const server = stateFor(serverUrl);
  // A wrapper per subscription, so the same handler may subscribe twice.
  const subscriber: ServerSocketHandler = (message) => handler(message);
  server.subscribers.add(subscriber);
  if (socketRef) server.socketRefs.add(socketRef);

  let subscribed = true;
  const unsubscribe = () => {
    if (!subscribed) return;
    subscribed = false;
    server.subscribers.delete(subscriber);
    if (socketRef) server.socketRefs.delete(socketRef);
    if (server.subscribers.size === 0 && servers.get(serverUrl) === server) shutDown(serverUrl, server);
  };

  try {
    const socket = openServerSocket(serverUrl);
    if (socketRef) socketRef.current = socket;
  } catch (error) {
    unsubscribe();
    throw error;
  }
  return unsubscribe;
}

/** The server's registered socket, or null. */
export function currentServerSocket(serverUrl: string): WebSocket | null {
  return servers.get(serverUrl)?.socket ?? null;
}

/** Writes the message as JSON when the server's socket is open; true when it was written. */
export function sendOnServerSocket(serverUrl: string, message: ClientSocketMessage): boolean {
  const socket = currentServerSocket(serverUrl);
  if (!socket || socket.readyState !== OPEN) return false;
  try {
    socket.send(JSON.stringify(message));
    return true;
  } catch {
    return false;
  }
}

/** Closes every socket and returns the registry to its state at load, the factory included. */
export function resetSocketRegistryForTests(): void {
  for (const [serverUrl, server] of [...servers]) shutDown(serverUrl, server);
  for (const closeReplaced of [...replacedSockets]) closeReplaced();
  reconnectListeners.clear();
  removeWakeUpProbes?.();
  removeWakeUpProbes = null;
  socketFactory = defaultFactory;
}
