// The live-event socket at /ws?token=<token>. Besides the client-facing behaviour (heartbeat
// answers, typing relay, status changes) it carries the switches tests need: refuse the upgrade,
// stop answering heartbeats, close with a chosen code, and push any message to anyone.

import { STATUS_CODES, type IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { setTimeout as sleep } from 'node:timers/promises';

import { WebSocketServer, WebSocket, type RawData } from 'ws';

import type { ServerContext } from './context.ts';
import { HttpError, isObject } from './router.ts';
import { PRESENCE_STATUSES, type PresenceStatus } from './state.ts';

export interface Connection {
  id: number;
  publicKey: string;
  token: string;
  ws: WebSocket;
  openedAt: string;
}

// Statuses a user may choose; "offline" only ever comes from having no socket.
const CHOOSABLE: readonly string[] = PRESENCE_STATUSES.filter((s) => s !== 'offline');

/** Codes a server may put in a close frame; 1006 is accepted and means "cut without a frame". */
function isSendableCloseCode(code: number): boolean {
  if (code >= 3000 && code <= 4999) return true;
  return code >= 1000 && code <= 1014 && code !== 1004 && code !== 1005 && code !== 1006;
}

export class SocketHub {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
  private readonly connections = new Set<Connection>();
  private nextId = 1;

  refuseAll = false;
  readonly refusedKeys = new Set<string>();
  answerHeartbeats = true;
  readonly heartbeatOverrides = new Map<string, boolean>();

  constructor(private readonly ctx: ServerContext) {}

  /** Resets the switches (not the connections) to their start values. */
  resetSwitches(): void {
    this.refuseAll = false;
    this.refusedKeys.clear();
    this.answerHeartbeats = true;
    this.heartbeatOverrides.clear();
  }

  async handleUpgrade(req: IncomingMessage, socket: Duplex, head: Buffer): Promise<void> {
    socket.on('error', () => {});
    const started = Date.now();
    const url = new URL(req.url ?? '/', 'http://upgrade.invalid');
    const query: Record<string, string | string[]> = {};
    for (const [key, value] of url.searchParams) query[key] = value;
    const entry = this.ctx.log.http({
      method: req.method ?? 'GET',
      path: url.pathname,
      query,
      headers: { ...req.headers },
      body: null,
      publicKey: null,
      status: null,
      scripted: false,
      dropped: null,
      durationMs: null,
    });
    const refuse = (status: number, body: unknown, headers: Record<string, string> = {}) => {
      const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
      const head = [
        `HTTP/1.1 ${status} ${STATUS_CODES[status] ?? 'Unknown'}`,
        'Connection: close',
        `Content-Type: ${typeof body === 'string' ? 'text/plain; charset=utf-8' : 'application/json; charset=utf-8'}`,
        `Content-Length: ${Buffer.byteLength(text)}`,
        ...Object.entries(headers).map(([name, value]) => `${name}: ${value}`),
      ];
      socket.end(`${head.join('\r\n')}\r\n\r\n${text}`);
      entry.status = status;
      entry.durationMs = Date.now() - started;
    };

    const rule = this.ctx.scripts.take('GET', url.pathname, url.search);
    if (rule) {
      entry.scripted = true;
      if (rule.delayMs) await sleep(rule.delayMs);
      if (rule.drop === 'before') {
        entry.dropped = 'before';
        socket.destroy();
        return;
      }
      if (rule.status !== null && rule.status !== 101) {
        refuse(rule.status, rule.body, rule.headers);
        return;
      }
    }

    if (url.pathname !== '/ws') {
      refuse(404, { error: 'Not found' });
      return;
    }
    const token = url.searchParams.get('token') ?? '';
    const session = this.ctx.state.tokens.get(token);
    if (!session || session.revoked) {
      this.ctx.log.socket({ event: 'refused', socketId: null, publicKey: null, reason: 'unknown token' });
      refuse(401, { error: 'Invalid or expired session token' });
      return;
    }
    entry.publicKey = session.publicKey;
    if (this.refuseAll || this.refusedKeys.has(session.publicKey)) {
      this.ctx.log.socket({ event: 'refused', socketId: null, publicKey: session.publicKey, reason: 'refused by test' });
      refuse(503, { error: 'Socket refused' });
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      entry.status = 101;
      entry.durationMs = Date.now() - started;
      this.accept(ws, session.publicKey, token);
    });
  }

  private accept(ws: WebSocket, publicKey: string, token: string): void {
    const conn: Connection = { id: this.nextId++, publicKey, token, ws, openedAt: this.ctx.clock.iso() };
    const firstOfUser = !this.isConnected(publicKey);
    this.connections.add(conn);
    this.ctx.log.socket({ event: 'open', socketId: conn.id, publicKey });
    ws.on('error', () => {});
    ws.on('message', (data: RawData, isBinary: boolean) => this.receive(conn, data, isBinary));
    ws.on('close', (code: number, reason: Buffer) => {
      this.connections.delete(conn);
      this.ctx.log.socket({ event: 'close', socketId: conn.id, publicKey, code, reason: reason.toString('utf8') });
      if (!this.isConnected(publicKey)) this.setPresence(publicKey, 'offline');
    });

    const state = this.ctx.state;
    if (firstOfUser) this.setPresence(publicKey, state.chosenStatus.get(publicKey) ?? 'online', conn);
    if (state.settings.presenceEvents) {
      this.send(conn, { type: 'PRESENCE_SNAPSHOT', presences: Object.fromEntries(state.presence) });
    }
  }

  /** Records a presence change and tells everyone else about it. */
  private setPresence(publicKey: string, status: PresenceStatus, except?: Connection): void {
    const state = this.ctx.state;
    const previous = state.presenceOf(publicKey);
    if (status === 'offline') state.presence.delete(publicKey);
    else state.presence.set(publicKey, status);
    if (previous !== status && state.settings.presenceEvents) {
      this.broadcast({ type: 'STATUS_CHANGED', publicKey, status }, (c) => c !== except);
    }
  }

  private receive(conn: Connection, data: RawData, isBinary: boolean): void {
    const bytes = Buffer.isBuffer(data) ? data : Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data);
    const text = isBinary ? null : bytes.toString('utf8');
    let message: unknown = text;
    if (text !== null) {
      try {
        message = JSON.parse(text);
      } catch {
        message = text;
      }
    }
    this.ctx.log.socket({
      event: 'message',
      direction: 'up',
      socketId: conn.id,
      publicKey: conn.publicKey,
      message: text === null ? { binaryBytes: bytes.length } : message,
    });
    if (!isObject(message) || typeof message.type !== 'string') return;

    switch (message.type) {
      case 'HEARTBEAT':
        if (this.heartbeatOverrides.get(conn.publicKey) ?? this.answerHeartbeats) this.send(conn, { type: 'HEARTBEAT_ACK' });
        return;
      case 'TYPING': {
        const { channelId, username } = message;
        if ((typeof channelId !== 'string' && typeof channelId !== 'number') || typeof username !== 'string') return;
        this.broadcast(
          { type: 'TYPING', channelId, username, publicKey: conn.publicKey },
          (c) => c.publicKey !== conn.publicKey,
        );
        return;
      }
      case 'SET_STATUS': {
        const { status } = message;
        if (typeof status !== 'string' || !CHOOSABLE.includes(status)) return;
        const state = this.ctx.state;
        state.chosenStatus.set(conn.publicKey, status as PresenceStatus);
        state.presence.set(conn.publicKey, status as PresenceStatus);
        // Everyone hears it, the sender too: its own view changes only on this echo.
        this.broadcast({ type: 'STATUS_CHANGED', publicKey: conn.publicKey, status });
        return;
      }
      default:
        return;
    }
  }

  /** Sends an object as JSON, or a string as it is (to test how clients take malformed text). */
  send(conn: Connection, message: unknown): boolean {
    if (conn.ws.readyState !== WebSocket.OPEN) return false;
    const text = typeof message === 'string' ? message : JSON.stringify(message);
    conn.ws.send(text);
    this.ctx.log.socket({ event: 'message', direction: 'down', socketId: conn.id, publicKey: conn.publicKey, message });
    return true;
  }

  /** Sends to every socket of one user; returns how many sockets got it. */
  emitTo(publicKey: string, message: unknown): number {
    let count = 0;
    for (const conn of this.connections) if (conn.publicKey === publicKey && this.send(conn, message)) count++;
    return count;
  }

  /** Sends to every socket that passes the filter (all when none is given). */
  broadcast(message: unknown, filter: (conn: Connection) => boolean = () => true): number {
    let count = 0;
    for (const conn of this.connections) if (filter(conn) && this.send(conn, message)) count++;
    return count;
  }

  /** Sends to every socket of the server's current members, except those of `exceptKey`. */
  broadcastToMembers(message: unknown, exceptKey?: string): number {
    const members = this.ctx.state.members;
    return this.broadcast(message, (c) => members.has(c.publicKey) && c.publicKey !== exceptKey);
  }

  isConnected(publicKey: string): boolean {
    for (const conn of this.connections) if (conn.publicKey === publicKey) return true;
    return false;
  }

  /** Closes the sockets of one user (or all) with a code; 1006 cuts them without a close frame. */
  close(publicKey: string | undefined, code: number, reason = ''): number {
    if (code !== 1006 && !isSendableCloseCode(code)) throw new HttpError(400, `close code ${code} cannot be sent`);
    if (Buffer.byteLength(reason) > 123) throw new HttpError(400, 'reason is longer than 123 bytes');
    let count = 0;
    for (const conn of [...this.connections]) {
      if (publicKey !== undefined && conn.publicKey !== publicKey) continue;
      if (code === 1006) conn.ws.terminate();
      else conn.ws.close(code, reason);
      count++;
    }
    return count;
  }

  terminateAll(): void {
    for (const conn of [...this.connections]) conn.ws.terminate();
  }

  list() {
    return [...this.connections].map((c) => ({ id: c.id, publicKey: c.publicKey, openedAt: c.openedAt }));
  }

  shutdown(): void {
    this.terminateAll();
    this.wss.close();
  }
}
