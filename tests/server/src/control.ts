// The test-control interface. It lives on its own loopback listener (see app.ts), never on the
// port the client talks to, so it needs no authentication and cannot be reached by mistake.

import type { ChatServer } from './app.ts';
import { issueToken, revokeTokens } from './auth.ts';
import { admitMember, denyJoinRequest } from './join.ts';
import { registerAdministrationControlRoutes } from './administration.ts';
import { registerLogBrowserControlRoutes } from './logBrowser.ts';
import { registerServerUpdateControlRoutes } from './serverUpdate.ts';
import { registerMediaControlRoutes } from './media.ts';
import { banMember, kickMember } from './moderation.ts';
import { HttpError, isObject, objectBody, ok, optionalString, type Router } from './router.ts';
import { applySeed, rateLimit } from './seed.ts';
import { isSigningKey } from './signatures.ts';
import { registerVoiceControlRoutes } from './voice.ts';

function optionalKey(value: unknown, field = 'publicKey'): string | undefined {
  if (value === undefined || value === null) return undefined;
  if (!isSigningKey(value)) throw new HttpError(400, `${field} must be a 43-character URL-safe Base64 key`);
  return value;
}

function requiredKey(value: unknown, field = 'publicKey'): string {
  const key = optionalKey(value, field);
  if (key === undefined) throw new HttpError(400, `${field} is required`);
  return key;
}

function requiredBoolean(value: unknown, field: string): boolean {
  if (typeof value !== 'boolean') throw new HttpError(400, `${field} must be true or false`);
  return value;
}

export function registerControlRoutes(router: Router, chat: ChatServer): void {
  const ctx = chat.context;
  const add = (method: string, path: string, handler: Parameters<Router['add']>[2]) =>
    router.add(method, path, handler, { auth: false });

  add('GET', '/', () =>
    ok({ url: chat.url, controlUrl: chat.controlUrl, ownerToken: ctx.state.ownerToken, owner: ctx.state.ownerKey }),
  );

  // --- request log ---
  add('GET', '/log', (rc) => {
    const since = Number(rc.query.get('since') ?? 0);
    if (!Number.isInteger(since) || since < 0) throw new HttpError(400, 'since must be a non-negative integer');
    return ok({ entries: ctx.log.since(since), next: ctx.log.next });
  });
  add('POST', '/log/clear', () => {
    ctx.log.clear();
    return ok({ next: ctx.log.next });
  });

  // --- scripted answers ---
  add('GET', '/script', () => ok({ rules: ctx.scripts.list() }));
  add('POST', '/script', (rc) => {
    const body = rc.bodyIsInvalidJson ? undefined : rc.body;
    // One rule, or {rules: [...]} to add several in order.
    const inputs = isObject(body) && Array.isArray(body.rules) ? body.rules : [body];
    return ok({ rules: inputs.map((input) => ctx.scripts.add(input)) });
  });
  add('POST', '/script/clear', () => {
    ctx.scripts.clear();
    return ok();
  });
  // Held requests: how many wait now, and letting them all go on.
  add('GET', '/script/held', () => ok({ held: ctx.scripts.heldCount }));
  add('POST', '/script/release', () => ok({ released: ctx.scripts.release() }));

  // --- tokens ---
  add('POST', '/tokens/revoke', (rc) => {
    const body = objectBody(rc);
    const token = typeof body.token === 'string' ? body.token : undefined;
    const publicKey = optionalKey(body.publicKey);
    if (token === undefined && publicKey === undefined) throw new HttpError(400, 'give token or publicKey');
    return ok({ revoked: revokeTokens(ctx.state, { token, publicKey }) });
  });
  add('POST', '/tokens/issue', (rc) => ok({ token: issueToken(ctx, requiredKey(objectBody(rc).publicKey)) }));

  // --- sockets ---
  add('GET', '/sockets', () => ok({ sockets: ctx.sockets.list() }));
  add('POST', '/sockets/refuse', (rc) => {
    const body = objectBody(rc);
    const refuse = requiredBoolean(body.refuse, 'refuse');
    const publicKey = optionalKey(body.publicKey);
    const hub = ctx.sockets;
    if (publicKey !== undefined) {
      if (refuse) hub.refusedKeys.add(publicKey);
      else hub.refusedKeys.delete(publicKey);
    } else {
      hub.refuseAll = refuse;
      if (!refuse) hub.refusedKeys.clear();
    }
    return ok({ refuseAll: hub.refuseAll, refusedKeys: [...hub.refusedKeys] });
  });
  add('POST', '/sockets/close', (rc) => {
    const body = objectBody(rc);
    const code = body.code ?? 1000;
    if (!Number.isInteger(code)) throw new HttpError(400, 'code must be an integer');
    const reason = body.reason ?? '';
    if (typeof reason !== 'string') throw new HttpError(400, 'reason must be a string');
    return ok({ closed: ctx.sockets.close(optionalKey(body.publicKey), code as number, reason) });
  });
  add('POST', '/heartbeats', (rc) => {
    const body = objectBody(rc);
    const answer = requiredBoolean(body.answer, 'answer');
    const publicKey = optionalKey(body.publicKey);
    const hub = ctx.sockets;
    if (publicKey !== undefined) hub.heartbeatOverrides.set(publicKey, answer);
    else {
      hub.answerHeartbeats = answer;
      hub.heartbeatOverrides.clear();
    }
    return ok();
  });
  add('POST', '/emit', (rc) => {
    const body = objectBody(rc);
    // {messages: [...]} sends a whole burst in order within one request (flood tests).
    const burst = 'messages' in body && Array.isArray(body.messages) ? (body.messages as unknown[]) : undefined;
    if (!('message' in body) && burst === undefined) throw new HttpError(400, 'message or messages is required');
    const publicKey = optionalKey(body.publicKey);
    const sendOne = (message: unknown) =>
      publicKey !== undefined ? ctx.sockets.emitTo(publicKey, message) : ctx.sockets.broadcast(message);
    let delivered = 0;
    for (const message of burst ?? [body.message]) delivered += sendOne(message);
    return ok({ delivered });
  });

  // --- state ---
  add('POST', '/seed', (rc) => ok({ ok: true, ...applySeed(ctx, objectBody(rc)) }));
  add('GET', '/state', () => ok({ ...ctx.state.dump(), sockets: ctx.sockets.list(), clockOffsetMs: ctx.clock.offsetMs }));
  add('POST', '/reset', () => {
    chat.reset();
    return ok();
  });
  add('POST', '/join-requests/approve', (rc) => {
    const body = objectBody(rc);
    const publicKey = requiredKey(body.publicKey);
    // {announce: false} approves without telling the other members (MEMBER_JOINED).
    const announce = body.announce === undefined ? true : requiredBoolean(body.announce, 'announce');
    if (!ctx.state.pending.has(publicKey)) throw new HttpError(404, 'no pending join request for that key');
    return ok({ member: ctx.state.memberView(admitMember(ctx, publicKey, 'member', announce)) });
  });
  add('POST', '/join-requests/deny', (rc) => {
    const publicKey = requiredKey(objectBody(rc).publicKey);
    return ok({ hadRequest: denyJoinRequest(ctx, publicKey) });
  });
  add('POST', '/members/kick', (rc) => ok(kickMember(ctx, requiredKey(objectBody(rc).publicKey))));
  add('POST', '/members/ban', (rc) => {
    const body = objectBody(rc);
    return ok(banMember(ctx, requiredKey(body.publicKey), optionalString(body, 'reason') ?? null));
  });

  // --- channel messages ---
  // Every message accepted by POST /messages, in order (seeded messages are not listed). Nothing
  // is merged: a message the client posted twice is listed twice.
  add('GET', '/messages-log', () => ok({ messages: ctx.state.messageLog }));

  add('POST', '/join-rate-limit', (rc) => {
    const body = objectBody(rc);
    // {max: null} switches limiting off; {max: 0} refuses every join.
    ctx.state.settings.joinRateLimit = body.max === null ? null : rateLimit(body, 'join-rate-limit');
    ctx.state.joinAttempts.clear();
    return ok({ joinRateLimit: ctx.state.settings.joinRateLimit });
  });
  add('POST', '/clock', (rc) => {
    const body = objectBody(rc);
    if (typeof body.offsetMs === 'number') ctx.clock.offsetMs = body.offsetMs;
    else if (typeof body.now === 'string' && Number.isFinite(Date.parse(body.now))) ctx.clock.offsetMs = Date.parse(body.now) - Date.now();
    else throw new HttpError(400, 'give offsetMs (number) or now (ISO time)');
    return ok({ now: ctx.clock.iso(), offsetMs: ctx.clock.offsetMs });
  });

  // --- media: upload store and link-preview stand-ins ---
  registerMediaControlRoutes(router);

  // --- voice: the media server behind the tokens, server mute and deafen ---
  registerVoiceControlRoutes(router, ctx);

  // --- administration: audit entries, audit page size, server version ---
  registerAdministrationControlRoutes(router, ctx);

  // --- the Log Browser's uploaded-file records ---
  registerLogBrowserControlRoutes(router, ctx);
  registerServerUpdateControlRoutes(router, ctx);
}
