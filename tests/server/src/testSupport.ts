// Helpers for the server's own tests: identities made with node:crypto, an in-process server,
// plain fetch wrappers for both listeners, and a socket client that queues what it receives.

import { generateKeyPairSync, sign, type KeyObject } from 'node:crypto';
import { after, before, beforeEach } from 'node:test';

import { WebSocket } from 'ws';

import { startChatServer, type ChatServer, type ChatServerOptions } from './app.ts';
import { signedText } from './signatures.ts';

export interface Identity {
  publicKey: string;
  privateKey: KeyObject;
  encryptionPublicKey: string;
  username: string;
}

export function makeIdentity(username = 'tester'): Identity {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const x = publicKey.export({ format: 'jwk' }).x!;
  const encryption = generateKeyPairSync('x25519').publicKey.export({ format: 'jwk' }).x!;
  return {
    publicKey: x,
    privateKey,
    encryptionPublicKey: Buffer.from(encryption, 'base64url').toString('base64'),
    username,
  };
}

export function signText(identity: Identity, text: string): string {
  return sign(null, Buffer.from(text, 'utf8'), identity.privateKey).toString('base64url');
}

export interface Answer<T = any> {
  status: number;
  headers: Headers;
  body: T;
}

export async function call<T = any>(
  base: string,
  method: string,
  path: string,
  options: { token?: string; body?: unknown; headers?: Record<string, string> } = {},
): Promise<Answer<T>> {
  const headers: Record<string, string> = { ...options.headers };
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  const response = await fetch(base + path, {
    method,
    headers,
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
  });
  const text = await response.text();
  let body: unknown = text;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    // not JSON: keep the text
  }
  return { status: response.status, headers: response.headers, body: body as T };
}

export class TestServer {
  private started: ChatServer | undefined;

  constructor(chat?: ChatServer) {
    this.started = chat;
  }

  static async start(options: ChatServerOptions = {}): Promise<TestServer> {
    const server = new TestServer();
    await server.open(options);
    return server;
  }

  /** Starts the chat server behind a handle made before it. */
  async open(options: ChatServerOptions = {}): Promise<void> {
    this.started = await startChatServer({ ownerToken: 'owner-secret', ...options });
  }

  get chat(): ChatServer {
    if (!this.started) throw new Error('the test server has not been started');
    return this.started;
  }

  get url(): string {
    return this.chat.url;
  }

  api<T = any>(method: string, path: string, options: { token?: string; body?: unknown; headers?: Record<string, string> } = {}) {
    return call<T>(this.chat.url, method, path, options);
  }

  async control<T = any>(method: string, path: string, body?: unknown): Promise<T> {
    const answer = await call<T>(this.chat.controlUrl, method, path, { body });
    if (answer.status >= 300) throw new Error(`control ${method} ${path}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body;
  }

  /** A full challenge login; returns the token. */
  async login(identity: Identity): Promise<string> {
    const { body: challenge } = await this.api('POST', '/auth/challenge', { body: { publicKey: identity.publicKey } });
    const signature = signText(identity, signedText.challenge(challenge.challenge));
    const { status, body } = await this.api('POST', '/auth/verify', { body: { publicKey: identity.publicKey, signature } });
    if (status !== 200) throw new Error(`login failed: ${status} ${JSON.stringify(body)}`);
    return body.token as string;
  }

  joinBody(identity: Identity, extra: Record<string, unknown> = {}) {
    const timestamp = new Date().toISOString();
    return {
      publicKey: identity.publicKey,
      username: identity.username,
      pfp: null,
      encryptionPublicKey: identity.encryptionPublicKey,
      timestamp,
      signature: signText(identity, signedText.join(identity.publicKey, timestamp)),
      ...extra,
    };
  }

  join(identity: Identity, extra: Record<string, unknown> = {}) {
    return this.api('POST', '/join', { body: this.joinBody(identity, extra) });
  }

  /** Seeds the identities as members (the first as owner) and logs each in. */
  async members(...identities: Identity[]): Promise<string[]> {
    await this.control('POST', '/seed', {
      members: identities.map((id, i) => ({
        publicKey: id.publicKey,
        username: id.username,
        encryptionPublicKey: id.encryptionPublicKey,
        role: i === 0 ? 'owner' : 'member',
      })),
    });
    return Promise.all(identities.map((id) => this.login(id)));
  }

  socketUrl(token: string): string {
    return `${this.chat.url.replace(/^http/, 'ws')}/ws?token=${token}`;
  }

  async socket(token: string): Promise<TestSocket> {
    const socket = new TestSocket(new WebSocket(this.socketUrl(token)));
    await socket.opened;
    return socket;
  }

  /** The HTTP status with which an upgrade is refused, or 101 when it opens. */
  upgradeStatus(token: string): Promise<number> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(this.socketUrl(token));
      ws.on('unexpected-response', (_req, res) => {
        resolve(res.statusCode ?? 0);
        ws.terminate();
      });
      ws.on('open', () => {
        resolve(101);
        ws.close();
      });
      ws.on('error', (error) => {
        if (!/Unexpected server response/.test(String(error))) reject(error);
      });
    });
  }

  stop(): Promise<void> {
    return this.chat.close();
  }
}

/**
 * One server for the whole test file: started before its first test, stopped after its last, and
 * reset before each test so tests never see each other's members or messages.
 */
export function serverForFile(options: ChatServerOptions = {}): TestServer {
  const server = new TestServer();
  before(() => server.open(options));
  after(() => server.stop());
  beforeEach(() => server.control('POST', '/reset'));
  return server;
}

/**
 * The owner, a moderator and a plain member Tess. `setUp` seeds them (the moderator holding exactly
 * `permissions`, plus whatever else `seed` names) and answers the three tokens.
 */
export function ownerModeratorAndTess(server: TestServer) {
  const owner = makeIdentity('owner');
  const mod = makeIdentity('mod');
  const tess = makeIdentity('tess');
  async function setUp(permissions: string[], seed: Record<string, unknown> = {}) {
    const [ownerToken, modToken, tessToken] = await server.members(owner, mod, tess);
    await server.control('POST', '/seed', { members: [{ publicKey: mod.publicKey, permissions }], ...seed });
    return { ownerToken: ownerToken!, modToken: modToken!, tessToken: tessToken! };
  }
  return { owner, mod, tess, setUp };
}

/** Two channel groups holding two text channels and a voice channel. */
export const GROUPS = [
  { id: 'g-text', name: 'Text', position: 0 },
  { id: 'g-voice', name: 'Voice', position: 1 },
];
export const GROUPED_CHANNELS: { id: string; name: string; type: string; groupId?: string; position: number }[] = [
  { id: 'general', name: 'general', type: 'text', groupId: 'g-text', position: 0 },
  { id: 'random', name: 'random', type: 'text', groupId: 'g-text', position: 1 },
  { id: 'lounge', name: 'Lounge', type: 'voice', groupId: 'g-voice', position: 0 },
];

export class TestSocket {
  readonly received: any[] = [];
  readonly opened: Promise<void>;
  readonly closed: Promise<{ code: number; reason: string }>;
  private waiters: (() => void)[] = [];

  constructor(readonly ws: WebSocket) {
    this.opened = new Promise((resolve, reject) => {
      ws.once('open', () => resolve());
      ws.once('error', reject);
    });
    this.closed = new Promise((resolve) => ws.once('close', (code, reason) => resolve({ code, reason: reason.toString() })));
    ws.on('message', (data) => {
      let message: unknown = data.toString();
      try {
        message = JSON.parse(String(message));
      } catch {
        // raw text
      }
      this.received.push(message);
      for (const wake of this.waiters.splice(0)) wake();
    });
  }

  send(message: unknown): void {
    this.ws.send(typeof message === 'string' ? message : JSON.stringify(message));
  }

  /** Waits for (and removes) the first received message of that type. */
  async next(type: string, timeoutMs = 2000): Promise<any> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const index = this.received.findIndex((m) => m?.type === type);
      if (index >= 0) return this.received.splice(index, 1)[0];
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no ${type} within ${timeoutMs} ms; got ${JSON.stringify(this.received)}`);
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  /** True when no message of that type arrives within the time. */
  async none(type: string, withinMs = 300): Promise<boolean> {
    try {
      await this.next(type, withinMs);
      return false;
    } catch {
      return true;
    }
  }

  close(): void {
    this.ws.close();
  }
}
