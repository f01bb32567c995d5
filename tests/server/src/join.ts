// Joining and leaving. /join is a plain request (no token): the signature over
// "join:<publicKey>:<timestamp>" proves the key, and the server's join policy decides the answer.

import { recordAudit } from './administration.ts';
import type { ServerContext } from './context.ts';
import { HttpError, objectBody, ok, optionalString, requireString, type Router } from './router.ts';
import { isEncryptionKey, isIsoTimestamp, isSigningKey, verifyJoin } from './signatures.ts';

const MAX_USERNAME = 64;

/** Counts a join attempt; true when the key is over the configured rate. */
function overRateLimit(server: ServerContext, key: string): boolean {
  const limit = server.state.settings.joinRateLimit;
  if (!limit) return false;
  if (limit.max <= 0) return true;
  const now = server.clock.nowMs();
  const recent = (server.state.joinAttempts.get(key) ?? []).filter((t) => t > now - limit.windowMs);
  recent.push(now);
  server.state.joinAttempts.set(key, recent);
  return recent.length > limit.max;
}

/**
 * Makes a user an active member (an open join, an owner claim, or an approval through the control
 * port) and, unless `announce` is false, sends MEMBER_JOINED to the other members' sockets. The
 * newcomer's own sockets get nothing: an approved client learns of it by polling POST /join.
 */
export function admitMember(
  server: ServerContext,
  publicKey: string,
  role: 'owner' | 'admin' | 'member' = 'member',
  announce = true,
) {
  const member = server.state.addMember(publicKey, role, server.clock.iso());
  server.state.denied.delete(publicKey);
  if (announce) {
    const view = server.state.memberView(member);
    server.sockets.broadcastToMembers(
      {
        type: 'MEMBER_JOINED',
        member: { publicKey: view.publicKey, username: view.username, pfp: view.pfp, role: view.role, joinedAt: view.joinedAt },
      },
      publicKey,
    );
  }
  return member;
}

export function denyJoinRequest(server: ServerContext, publicKey: string): boolean {
  const had = server.state.pending.delete(publicKey);
  server.state.denied.add(publicKey);
  return had;
}

export function registerJoinRoutes(router: Router): void {
  router.add(
    'POST',
    '/join',
    (rc) => {
      const server = rc.server;
      const state = server.state;
      const body = objectBody(rc);
      const { publicKey } = body;
      if (!isSigningKey(publicKey)) throw new HttpError(400, 'publicKey must be a 43-character URL-safe Base64 key');
      if (overRateLimit(server, publicKey)) throw new HttpError(429, 'Too many join requests — try again later');

      const timestamp = body.timestamp;
      if (!isIsoTimestamp(timestamp)) throw new HttpError(400, 'timestamp must be an ISO 8601 time with milliseconds');
      if (!verifyJoin(publicKey, timestamp, body.signature)) throw new HttpError(401, 'Invalid signature');
      const skew = state.settings.joinMaxSkewMs;
      if (skew !== null && Math.abs(Date.parse(timestamp) - server.clock.nowMs()) > skew)
        throw new HttpError(401, 'Join request timestamp is too far from the server time');

      const username = requireString(body, 'username', { maxLength: MAX_USERNAME }).trim();
      const pfp = optionalString(body, 'pfp');
      const encryptionPublicKey = optionalString(body, 'encryptionPublicKey');
      if (encryptionPublicKey && !isEncryptionKey(encryptionPublicKey))
        throw new HttpError(400, 'encryptionPublicKey must be 32 bytes in standard Base64');
      const ownerToken = optionalString(body, 'ownerToken');

      // Refusals answer with a failure status and still carry `status`, so that the rejoin
      // path (which reads the status) and the add-server path (which shows `error`) both work.
      const ban = state.bans.get(publicKey);
      if (ban) {
        throw new HttpError(403, 'You are banned from this server', { status: 'banned', reason: ban.reason });
      }
      if (state.denied.has(publicKey) && !state.members.has(publicKey)) {
        throw new HttpError(403, 'Your request to join this server was denied', { status: 'denied' });
      }

      const profile = {
        username,
        ...(pfp !== undefined ? { pfp } : {}),
        ...(encryptionPublicKey ? { encryptionPublicKey } : {}),
      };

      if (state.ownerKey === null) {
        if (!ownerToken) {
          throw new HttpError(403, 'This server has no owner yet — an owner token is required', { requiresToken: true });
        }
        if (state.ownerToken === null || ownerToken.trim() !== state.ownerToken)
          throw new HttpError(403, 'Invalid owner token');
        state.ownerToken = null;
        state.upsertUser(publicKey, profile);
        if (state.members.has(publicKey)) state.members.get(publicKey)!.role = 'owner';
        else admitMember(server, publicKey, 'owner');
        recordAudit(server, 'join', publicKey, null, { metadata: { claimedOwnership: true } });
        return ok({ status: 'active', role: 'owner' });
      }

      state.upsertUser(publicKey, profile);
      if (state.members.has(publicKey)) return ok({ status: 'active' });
      if (state.joinPolicy === 'approval') {
        if (!state.pending.has(publicKey)) {
          state.pending.set(publicKey, { publicKey, requestedAt: Math.floor(server.clock.nowMs() / 1000) });
          recordAudit(server, 'join', publicKey, null);
        }
        return ok({ status: 'awaiting_to_join' });
      }
      admitMember(server, publicKey);
      return ok({ status: 'active' });
    },
    { auth: false },
  );

  router.add('POST', '/leave', (rc) => {
    const state = rc.server.state;
    const member = state.members.get(rc.caller);
    if (member?.role === 'owner') throw new HttpError(400, 'The owner cannot leave the server');
    // Leaving is idempotent: a client that lost track of its membership can still remove the entry.
    const wasMember = state.members.delete(rc.caller);
    state.pending.delete(rc.caller);
    if (wasMember) recordAudit(rc.server, 'leave', rc.caller, null);
    return ok();
  });
}
