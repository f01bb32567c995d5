// The HTTP side of the test chat server: one listener for the client (routes, CORS, bearer auth,
// scripted answers, request log, WebSocket upgrades) and a separate loopback listener for the
// test-control interface, so that nothing the client sends can ever reach a control route.

import { randomBytes } from 'node:crypto';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

import { registerAdministrationRoutes } from './administration.ts';
import { registerLogBrowserRoutes } from './logBrowser.ts';
import { registerServerUpdateRoutes } from './serverUpdate.ts';
import { bearerToken, registerAuthRoutes, tokenOwner } from './auth.ts';
import { BugReportBook, registerBugReportControlRoutes, registerBugReportRoutes } from './bugReports.ts';
import { registerChannelGroupRoutes } from './channelGroups.ts';
import { registerChannelRoutes } from './channels.ts';
import { Clock, type ServerContext } from './context.ts';
import { registerControlRoutes } from './control.ts';
import { seedDemo } from './demo.ts';
import { registerFriendRoutes } from './friends.ts';
import { registerGifRoutes } from './gifs.ts';
import { registerJoinRoutes } from './join.ts';
import { registerEmojiRoutes } from './emojis.ts';
import { registerMediaRoutes } from './media.ts';
import { registerMemberModerationRoutes } from './memberModeration.ts';
import { registerMessageRoutes } from './messages.ts';
import { registerProfileRoutes } from './profile.ts';
import { registerPushRoutes } from './push.ts';
import { registerRelayRoutes } from './relay.ts';
import { registerRoleRoutes } from './roles.ts';
import { RequestLog } from './requestLog.ts';
import { HttpError, Router, type Reply, type RequestContext } from './router.ts';
import { ScriptBook, type ScriptRule } from './scripts.ts';
import { registerServerDataRoutes } from './serverData.ts';
import { registerUploadRoutes } from './uploads.ts';
import { SocketHub } from './sockets.ts';
import { registerVoiceRoutes } from './voice.ts';
import { ServerState } from './state.ts';

export interface ChatServerOptions {
  host?: string;
  port?: number;
  controlHost?: string;
  controlPort?: number;
  name?: string;
  demo?: boolean;
  /** Token that claims ownership of a server without owner; random when not given. */
  ownerToken?: string;
}

// Profile pictures travel as data URLs inside JSON, so bodies can be large.
const MAX_BODY_BYTES = 32 * 1024 * 1024;
const MAX_LOGGED_TEXT = 64 * 1024;

const ALLOWED_METHODS = 'GET, POST, PATCH, PUT, DELETE, OPTIONS';
const ALLOWED_HEADERS = 'Authorization, Content-Type';

export function urlHost(host: string): string {
  return host.includes(':') ? `[${host}]` : host;
}

function corsHeaders(req: IncomingMessage): Record<string, string> {
  const headers: Record<string, string> = {
    'Access-Control-Allow-Origin': req.headers.origin ?? '*',
    'Access-Control-Allow-Headers': ALLOWED_HEADERS,
    'Access-Control-Allow-Methods': ALLOWED_METHODS,
    Vary: 'Origin',
  };
  // Chromium asks before a page reaches a private address; the answer is always yes here.
  if (req.headers['access-control-request-private-network'] === 'true') {
    headers['Access-Control-Allow-Private-Network'] = 'true';
  }
  return headers;
}

class BodyTooLarge extends Error {}

async function readBody(req: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req as AsyncIterable<Buffer>) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new BodyTooLarge();
    chunks.push(chunk);
  }
  return Buffer.concat(chunks);
}

interface ParsedBody {
  body: unknown;
  text: string;
  bytes: Buffer;
  invalid: boolean;
  /** What the request log shows. */
  logged: unknown;
}

function parseBody(raw: Buffer, contentType: string | undefined): ParsedBody {
  if (raw.length === 0) return { body: undefined, text: '', bytes: raw, invalid: false, logged: null };
  if (contentType?.startsWith('multipart/form-data')) {
    return { body: undefined, text: '', bytes: raw, invalid: false, logged: { multipart: true, bytes: raw.length } };
  }
  const text = raw.toString('utf8');
  try {
    const body = JSON.parse(text) as unknown;
    return { body, text, bytes: raw, invalid: false, logged: body };
  } catch {
    return { body: undefined, text, bytes: raw, invalid: true, logged: text.length > MAX_LOGGED_TEXT ? text.slice(0, MAX_LOGGED_TEXT) : text };
  }
}

function writeReply(res: ServerResponse, status: number, body: unknown, headers: Record<string, string>): void {
  if (res.destroyed || res.headersSent) return;
  let payload: string | Buffer | undefined;
  const out: Record<string, string> = { ...headers };
  const hasType = Object.keys(out).some((name) => name.toLowerCase() === 'content-type');
  if (body === undefined || status === 204 || status === 304) {
    payload = undefined;
  } else if (Buffer.isBuffer(body)) {
    payload = body;
    if (!hasType) out['Content-Type'] = 'application/octet-stream';
  } else if (typeof body === 'string') {
    payload = body;
    if (!hasType) out['Content-Type'] = 'text/plain; charset=utf-8';
  } else {
    payload = JSON.stringify(body);
    if (!hasType) out['Content-Type'] = 'application/json; charset=utf-8';
  }
  out['Content-Length'] = String(payload === undefined ? 0 : Buffer.byteLength(payload));
  res.writeHead(status, out);
  res.end(payload);
}

/**
 * A scripted answer too large to hold as one text: the JSON of the rule's body (a list's items
 * `repeat` times over), written in pieces as the connection takes them. A client that stops
 * reading ends the connection; that is no error here.
 */
async function writeLargeReply(res: ServerResponse, rule: ScriptRule, cors: Record<string, string>): Promise<void> {
  const items = Array.isArray(rule.body) ? rule.body.map((item) => JSON.stringify(item)).join(',') : JSON.stringify(rule.body);
  const list = Array.isArray(rule.body);
  const pieces = list ? rule.repeat : 1;
  const separator = list && items !== '' ? ',' : '';
  const out: Record<string, string> = { 'Content-Type': 'application/json; charset=utf-8', ...cors, ...rule.headers };
  if (!rule.chunked) {
    const size = (list ? 2 : 0) + pieces * Buffer.byteLength(items) + (pieces - 1) * separator.length;
    out['Content-Length'] = String(size);
  }
  const write = (text: string) =>
    new Promise<boolean>((resolve) => {
      if (res.destroyed) return resolve(false);
      if (res.write(text)) return resolve(true);
      const done = (ok: boolean) => {
        res.off('drain', drained);
        res.off('close', closed);
        resolve(ok);
      };
      const drained = () => done(true);
      const closed = () => done(false);
      res.once('drain', drained);
      res.once('close', closed);
    });
  res.writeHead(rule.status ?? 200, out);
  if (list && !(await write('['))) return;
  for (let i = 0; i < pieces; i++) {
    if (!(await write(i === 0 ? items : separator + items))) return;
  }
  if (list) await write(']');
  res.end();
}

function errorReply(error: unknown): Reply {
  if (error instanceof HttpError) return { status: error.status, body: { ...error.extra, error: error.message } };
  process.stderr.write(`chat server: unexpected error: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}\n`);
  return { status: 500, body: { error: 'Internal server error' } };
}

/** Runs the route for a request; every failure becomes an {error} answer. */
async function dispatch(
  router: Router,
  server: ServerContext,
  req: IncomingMessage,
  url: URL,
  parsed: ParsedBody,
  checkAuth: boolean,
): Promise<Reply> {
  const method = (req.method ?? 'GET').toUpperCase();
  const match = router.match(method, url.pathname);
  if (match.kind === 'none') return { status: 404, body: { error: 'Not found' } };
  if (match.kind === 'wrong-method') {
    return { status: 405, body: { error: 'Method not allowed' }, headers: { Allow: match.allowed.join(', ') } };
  }
  const token = bearerToken(req.headers);
  let caller = '';
  if (checkAuth && match.auth) {
    const owner = tokenOwner(server.state, token);
    if (!owner) return { status: 401, body: { error: token ? 'Invalid or expired session token' : 'Missing bearer token' } };
    caller = owner;
  }
  const rc: RequestContext = {
    server,
    method,
    path: url.pathname,
    query: url.searchParams,
    params: match.params,
    headers: req.headers,
    body: parsed.body,
    bodyText: parsed.text,
    bodyBytes: parsed.bytes,
    bodyIsInvalidJson: parsed.invalid,
    caller,
    token,
  };
  try {
    return await match.handler(rc);
  } catch (error) {
    return errorReply(error);
  }
}

export class ChatServer {
  readonly context: ServerContext;
  private readonly router = new Router();
  private readonly controlRouter = new Router();
  private readonly http: Server;
  private readonly control: Server;
  readonly ownerToken: string;
  /** What the bug-report stand-in received. */
  private bugReports = new BugReportBook();
  url = '';
  controlUrl = '';

  constructor(private readonly options: ChatServerOptions = {}) {
    this.ownerToken = options.ownerToken ?? randomBytes(12).toString('base64url');
    const clock = new Clock();
    const context = {
      clock,
      state: new ServerState(options.name ?? 'Test Server', this.ownerToken),
      log: new RequestLog(() => new Date()),
      scripts: new ScriptBook(),
      url: '',
    } as Omit<ServerContext, 'sockets'> as ServerContext;
    context.sockets = new SocketHub(context);
    this.context = context;
    this.context.state = this.freshState();

    registerAuthRoutes(this.router);
    registerJoinRoutes(this.router);
    registerProfileRoutes(this.router);
    registerFriendRoutes(this.router);
    registerRelayRoutes(this.router);
    registerPushRoutes(this.router);
    registerServerDataRoutes(this.router);
    registerChannelGroupRoutes(this.router);
    registerChannelRoutes(this.router);
    registerEmojiRoutes(this.router);
    registerMessageRoutes(this.router);
    registerMediaRoutes(this.router);
    registerUploadRoutes(this.router);
    registerGifRoutes(this.router);
    registerVoiceRoutes(this.router);
    registerMemberModerationRoutes(this.router);
    registerRoleRoutes(this.router);
    registerAdministrationRoutes(this.router);
    registerLogBrowserRoutes(this.router);
    registerServerUpdateRoutes(this.router);
    registerControlRoutes(this.controlRouter, this);
    registerBugReportRoutes(this.router, () => this.bugReports);
    registerBugReportControlRoutes(this.controlRouter, () => this.bugReports);

    this.http = createServer((req, res) => void this.handle(req, res));
    this.http.on('upgrade', (req, socket, head) => void this.context.sockets.handleUpgrade(req, socket, head));
    this.http.on('clientError', (_error, socket) => socket.destroy());
    this.control = createServer((req, res) => void this.handleControl(req, res));
    this.control.on('clientError', (_error, socket) => socket.destroy());
  }

  /** The state the server starts with (and returns to on reset). */
  private freshState(): ServerState {
    const state = new ServerState(this.options.name ?? (this.options.demo ? 'Demo Server' : 'Test Server'), this.ownerToken);
    if (this.options.demo) seedDemo({ ...this.context, state });
    return state;
  }

  async listen(): Promise<{ url: string; controlUrl: string }> {
    const host = this.options.host ?? '127.0.0.1';
    const controlHost = this.options.controlHost ?? '127.0.0.1';
    const listen = (server: Server, port: number, address: string) =>
      new Promise<number>((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, address, () => {
          server.off('error', reject);
          resolve((server.address() as AddressInfo).port);
        });
      });
    const port = await listen(this.http, this.options.port ?? 0, host);
    const controlPort = await listen(this.control, this.options.controlPort ?? 0, controlHost);
    this.url = `http://${urlHost(host)}:${port}`;
    this.controlUrl = `http://${urlHost(controlHost)}:${controlPort}`;
    this.context.url = this.url;
    return { url: this.url, controlUrl: this.controlUrl };
  }

  /** Back to the start: fresh state, no tokens, sockets, scripts, log entries or switches. */
  reset(): void {
    const { sockets } = this.context;
    sockets.terminateAll();
    sockets.resetSwitches();
    this.context.scripts.clear();
    this.context.log.clear();
    this.context.clock.offsetMs = 0;
    this.context.state = this.freshState();
    this.bugReports = new BugReportBook();
  }

  async close(): Promise<void> {
    this.context.sockets.shutdown();
    this.context.scripts.release();
    const stop = (server: Server) =>
      new Promise<void>((resolve) => {
        if (!server.listening) return resolve();
        server.close(() => resolve());
        server.closeAllConnections();
      });
    await Promise.all([stop(this.http), stop(this.control)]);
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const started = Date.now();
    const ctx = this.context;
    const url = new URL(req.url ?? '/', 'http://request.invalid');
    const method = (req.method ?? 'GET').toUpperCase();
    const cors = corsHeaders(req);
    const query: Record<string, string | string[]> = {};
    for (const [key, value] of url.searchParams) {
      const prior = query[key];
      query[key] = prior === undefined ? value : Array.isArray(prior) ? [...prior, value] : [prior, value];
    }
    const token = bearerToken(req.headers);
    // The body is read before the request is logged, so a test that finds the entry finds its body
    // too (logged first, a busy machine let tests see it with no body yet).
    let parsed: ParsedBody | null = null;
    let bodyError: unknown = null;
    try {
      parsed = parseBody(await readBody(req), req.headers['content-type']);
    } catch (error) {
      bodyError = error;
    }
    const entry = ctx.log.http({
      method,
      path: url.pathname,
      query,
      headers: { ...req.headers },
      body: parsed ? parsed.logged : null,
      publicKey: tokenOwner(ctx.state, token),
      status: null,
      scripted: false,
      dropped: null,
      durationMs: null,
    });
    const send = (status: number, body: unknown, headers: Record<string, string> = {}) => {
      writeReply(res, status, body, { ...cors, ...headers });
      entry.status = status;
      entry.durationMs = Date.now() - started;
    };
    const drop = (mode: 'before' | 'after-commit') => {
      entry.dropped = mode;
      entry.durationMs = Date.now() - started;
      req.socket.destroy();
    };

    if (!parsed) {
      if (bodyError instanceof BodyTooLarge) send(413, { error: 'Request body is too large' }, { Connection: 'close' });
      else req.socket.destroy();
      return;
    }

    const rule = ctx.scripts.take(method, url.pathname, url.search);
    if (rule) {
      entry.scripted = true;
      if (rule.held) await ctx.scripts.hold();
      if (rule.delayMs) await sleep(rule.delayMs);
      if (rule.drop === 'before') return drop('before');
      if (rule.status !== null && (rule.repeat > 1 || rule.chunked)) {
        entry.status = rule.status;
        await writeLargeReply(res, rule, cors);
        entry.durationMs = Date.now() - started;
        return;
      }
      if (rule.status !== null) return send(rule.status, rule.body, rule.headers);
    }
    if (method === 'OPTIONS') return send(204, undefined);

    const reply = await dispatch(this.router, ctx, req, url, parsed, true);
    if (rule?.drop === 'after-commit') drop('after-commit');
    else send(reply.status ?? 200, reply.body, reply.headers);
    if (reply.after) {
      try {
        await reply.after();
      } catch (error) {
        process.stderr.write(`chat server: after-answer step failed: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}\n`);
      }
    }
  }

  private async handleControl(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://control.invalid');
    let parsed: ParsedBody;
    try {
      parsed = parseBody(await readBody(req), req.headers['content-type']);
    } catch {
      writeReply(res, 413, { error: 'Request body is too large' }, {});
      return;
    }
    const reply = await dispatch(this.controlRouter, this.context, req, url, parsed, false);
    writeReply(res, reply.status ?? 200, reply.body, reply.headers ?? {});
  }
}

export async function startChatServer(options: ChatServerOptions = {}): Promise<ChatServer> {
  const server = new ChatServer(options);
  await server.listen();
  return server;
}
