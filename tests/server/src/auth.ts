// Challenge login and bearer tokens. A challenge is random text bound to the public key that
// asked for it; it can be answered once and only until it expires. Several may be outstanding
// for one key, because a client's first login and its re-login can run at the same time.

import { randomBytes } from 'node:crypto';
import type { IncomingHttpHeaders } from 'node:http';

import type { ServerContext } from './context.ts';
import { HttpError, objectBody, ok, type Router } from './router.ts';
import { isSigningKey, verifyChallenge } from './signatures.ts';
import type { ServerState } from './state.ts';

const MAX_CHALLENGES_PER_KEY = 16;

export function issueToken(server: ServerContext, publicKey: string): string {
  const token = randomBytes(32).toString('hex');
  server.state.tokens.set(token, { token, publicKey, issuedAt: server.clock.iso(), revoked: false });
  return token;
}

/** Revokes one token, or every token of a key; returns how many were revoked. */
export function revokeTokens(state: ServerState, which: { token?: string; publicKey?: string }): number {
  let count = 0;
  for (const session of state.tokens.values()) {
    if (session.revoked) continue;
    if (session.token === which.token || session.publicKey === which.publicKey) {
      session.revoked = true;
      count++;
    }
  }
  return count;
}

/** The token from an "Authorization: Bearer <token>" header, or null. */
export function bearerToken(headers: IncomingHttpHeaders): string | null {
  const match = /^Bearer (\S+)$/.exec(headers.authorization ?? '');
  return match ? match[1]! : null;
}

/** The public key a live token belongs to, or null. */
export function tokenOwner(state: ServerState, token: string | null): string | null {
  if (token === null) return null;
  const session = state.tokens.get(token);
  return session && !session.revoked ? session.publicKey : null;
}

export function registerAuthRoutes(router: Router): void {
  router.add(
    'POST',
    '/auth/challenge',
    (rc) => {
      const body = objectBody(rc);
      const { publicKey } = body;
      if (!isSigningKey(publicKey)) throw new HttpError(400, 'publicKey must be a 43-character URL-safe Base64 key');
      const { state, clock } = rc.server;
      const now = clock.nowMs();
      state.challenges = state.challenges.filter((c) => c.expiresAt > now);
      const mine = state.challenges.filter((c) => c.publicKey === publicKey);
      if (mine.length >= MAX_CHALLENGES_PER_KEY) state.challenges.splice(state.challenges.indexOf(mine[0]!), 1);
      const text = randomBytes(32).toString('base64url');
      state.challenges.push({ text, publicKey, expiresAt: now + state.settings.challengeTtlMs });
      return ok({ challenge: text });
    },
    { auth: false },
  );

  router.add(
    'POST',
    '/auth/verify',
    (rc) => {
      const body = objectBody(rc);
      const { publicKey, signature } = body;
      if (!isSigningKey(publicKey)) throw new HttpError(400, 'publicKey must be a 43-character URL-safe Base64 key');
      if (typeof signature !== 'string') throw new HttpError(400, 'signature is required');
      const { state, clock } = rc.server;
      const now = clock.nowMs();
      state.challenges = state.challenges.filter((c) => c.expiresAt > now);
      const mine = state.challenges.filter((c) => c.publicKey === publicKey);
      if (mine.length === 0) throw new HttpError(401, 'No pending challenge for this key');
      const answered = mine.find((c) => verifyChallenge(publicKey, c.text, signature));
      if (!answered) throw new HttpError(401, 'Invalid signature');
      state.challenges.splice(state.challenges.indexOf(answered), 1);
      const ban = state.bans.get(publicKey);
      if (ban) throw new HttpError(403, 'You are banned from this server', { reason: ban.reason });
      return ok({ token: issueToken(rc.server, publicKey) });
    },
    { auth: false },
  );
}
