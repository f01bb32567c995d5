// A second user of a chat server, played by the test itself over HTTP and WebSocket with keys
// made by Node's crypto: it logs in, joins, sends friend requests and listens to its socket, so
// a test can check what the program does when someone else acts.

import { createPrivateKey, sign } from 'node:crypto';

import WebSocket from 'ws';

import { makeKeys } from './identityFixtures.mjs';

function signText(pkcs8, text) {
  const key = createPrivateKey({ key: Buffer.from(pkcs8), format: 'der', type: 'pkcs8' });
  return sign(null, Buffer.from(text, 'utf8'), key).toString('base64url');
}

/** { status, body }: the body parsed as JSON, its text when it is not JSON, null when empty. */
async function answerOf(response) {
  const text = await response.text();
  let body = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    body = text;
  }
  return { status: response.status, body };
}

export class Peer {
  constructor(username, keys = makeKeys()) {
    this.username = username;
    this.keys = keys;
    this.publicKey = keys.publicKey;
    this.tokens = new Map();
    this.sockets = new Map();
    this.events = [];
  }

  async post(url, path, body) {
    const response = await fetch(url + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body ?? {}),
    });
    return answerOf(response);
  }

  async login(url) {
    const { body } = await this.post(url, '/auth/challenge', { publicKey: this.publicKey });
    const signature = signText(this.keys.pkcs8, body.challenge);
    const verified = await this.post(url, '/auth/verify', { publicKey: this.publicKey, signature });
    if (!verified.body?.token) throw new Error(`login failed: ${JSON.stringify(verified.body)}`);
    this.tokens.set(url, verified.body.token);
    return verified.body.token;
  }

  async join(url, { ownerToken } = {}) {
    const timestamp = new Date().toISOString();
    const body = {
      publicKey: this.publicKey,
      username: this.username,
      pfp: null,
      encryptionPublicKey: this.keys.encryptionPublicKey,
      signature: signText(this.keys.pkcs8, `join:${this.publicKey}:${timestamp}`),
      timestamp,
    };
    if (ownerToken) body.ownerToken = ownerToken;
    return this.post(url, '/join', body);
  }

  /** An authenticated request: { status, body }. */
  async request(url, method, path, body) {
    const token = this.tokens.get(url) ?? (await this.login(url));
    const response = await fetch(url + path, {
      method,
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return answerOf(response);
  }

  /** Opens the peer's socket to a server; events land in `this.events` as { url, message }. */
  async listen(url) {
    const token = this.tokens.get(url) ?? (await this.login(url));
    const address = `${url.replace(/^http/, 'ws')}/ws?token=${encodeURIComponent(token)}`;
    const socket = new WebSocket(address);
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    socket.on('message', (data) => {
      try {
        this.events.push({ url, message: JSON.parse(String(data)) });
      } catch {
        // Not JSON: not an event.
      }
    });
    this.sockets.set(url, socket);
    return socket;
  }

  close() {
    for (const socket of this.sockets.values()) socket.close();
    this.sockets.clear();
  }
}
