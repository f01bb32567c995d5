// The moderation requests of the member menu and profile card: kick and ban from the server,
// voice kick, voice and chat bans, timeouts, server mute and deafen, and the removal of each.
// Every route needs its permission (403 {error} without it); the caller cannot act on themself
// or on the owner. Timed restrictions take {banType, banUntil} and refuse an end time that is not
// an ISO time in the future (a timeout also one beyond 28 days).

import { recordAudit } from './administration.ts';
import { banMember, kickMember } from './moderation.ts';
import { HttpError, objectBody, ok, optionalString, type JsonObject, type RequestContext, type Router } from './router.ts';
import type { MemberRecord } from './state.ts';
import { removeFromVoice } from './voice.ts';

export const REASON_MAX = 200;
export const MAX_TIMEOUT_MS = 28 * 86_400_000;
// The client computes a timeout's end from its own clock; a little drift is not a longer timeout.
const CLOCK_SLACK_MS = 60_000;

function requirePermission(rc: RequestContext, permission: string): void {
  if (!rc.server.state.permissionsOf(rc.caller).includes(permission)) {
    throw new HttpError(403, `Missing permission ${permission}`);
  }
}

function targetOf(rc: RequestContext, body: JsonObject, { mustBeMember = true } = {}): string {
  const target = body.targetPublicKey;
  if (typeof target !== 'string' || target === '') throw new HttpError(400, 'targetPublicKey is required');
  if (target === rc.caller) throw new HttpError(400, 'you cannot moderate yourself');
  const member = rc.server.state.members.get(target);
  if (member?.role === 'owner') throw new HttpError(403, 'the owner cannot be moderated');
  if (mustBeMember && !member) throw new HttpError(404, 'not a member of this server');
  return target;
}

function memberOf(rc: RequestContext, key: string): MemberRecord {
  const member = rc.server.state.members.get(key);
  if (!member) throw new HttpError(404, 'not a member of this server');
  return member;
}

function reasonOf(body: JsonObject): string | null {
  const reason = optionalString(body, 'reason') ?? null;
  if (reason !== null && reason.length > REASON_MAX) throw new HttpError(400, 'reason is too long');
  return reason;
}

export interface Duration {
  banType: 'permanent' | 'duration' | 'date';
  /** ISO time; null for permanent. */
  until: string | null;
}

/** The restriction's end from {banType, banUntil}; `maxMs` caps it (timeouts), `permanent` allows none. */
export function durationOf(body: JsonObject, nowMs: number, { permanent, maxMs }: { permanent: boolean; maxMs: number | null }): Duration {
  const banType = body.banType ?? 'permanent';
  if (banType === 'permanent') {
    if (!permanent) throw new HttpError(400, 'banType must be "duration" or "date"');
    return { banType, until: null };
  }
  if (banType !== 'duration' && banType !== 'date') throw new HttpError(400, 'banType must be "permanent", "duration" or "date"');
  const until = body.banUntil;
  if (typeof until !== 'string' || !/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$/.test(until)) {
    throw new HttpError(400, 'banUntil must be an ISO 8601 time with a zone');
  }
  const ms = Date.parse(until);
  if (!Number.isFinite(ms)) throw new HttpError(400, 'banUntil must be an ISO 8601 time with a zone');
  if (ms <= nowMs) throw new HttpError(400, 'banUntil must be in the future');
  if (maxMs !== null && ms > nowMs + maxMs + CLOCK_SLACK_MS) throw new HttpError(400, 'a timeout lasts at most 28 days');
  return { banType, until: new Date(ms).toISOString() };
}

type Flags = Partial<Pick<MemberRecord, 'voiceBanned' | 'chatBanned' | 'timedOut' | 'timeoutUntil' | 'serverMuted' | 'serverDeafened'>>;

/** The one-press actions: path, permission and the fields they set. */
const QUICK: readonly [string, string, Flags][] = [
  ['/moderation/voice-unban', 'moderate_voice', { voiceBanned: false }],
  ['/moderation/chat-unban', 'moderate_chat', { chatBanned: false }],
  ['/moderation/timeout-remove', 'moderate_timeout', { timedOut: false, timeoutUntil: null }],
  ['/moderation/server-mute', 'moderate_voice', { serverMuted: true }],
  ['/moderation/server-unmute', 'moderate_voice', { serverMuted: false }],
  ['/moderation/server-deafen', 'moderate_voice', { serverMuted: true, serverDeafened: true }],
  ['/moderation/server-undeafen', 'moderate_voice', { serverMuted: false, serverDeafened: false }],
];

/** The timed restrictions: path, permission, whether permanent is allowed, cap, the flag set. */
const TIMED: readonly [string, string, boolean, number | null, (m: MemberRecord, until: string | null) => void][] = [
  ['/moderation/voice-ban', 'moderate_voice', true, null, (m) => (m.voiceBanned = true)],
  ['/moderation/chat-ban', 'moderate_chat', true, null, (m) => (m.chatBanned = true)],
  [
    '/moderation/timeout',
    'moderate_timeout',
    false,
    MAX_TIMEOUT_MS,
    (m, until) => {
      m.timedOut = true;
      m.timeoutUntil = until;
    },
  ],
];

/** The audit kind of a moderation path: "/moderation/voice-ban" is "voice_ban". */
const auditKind = (path: string) => path.slice(path.lastIndexOf('/') + 1).replace(/-/g, '_');

export function registerMemberModerationRoutes(router: Router): void {
  router.add('POST', '/admin/kick', (rc) => {
    requirePermission(rc, 'kick_members');
    const body = objectBody(rc);
    const target = targetOf(rc, body);
    const reason = reasonOf(body);
    const { delivered } = kickMember(rc.server, target);
    recordAudit(rc.server, 'kick', rc.caller, target, { reason });
    return ok({ ok: true, delivered, reason });
  });

  router.add('POST', '/admin/ban', (rc) => {
    requirePermission(rc, 'ban_members');
    const body = objectBody(rc);
    const target = targetOf(rc, body, { mustBeMember: false });
    const reason = reasonOf(body);
    const duration = durationOf(body, rc.server.clock.nowMs(), { permanent: true, maxMs: null });
    const { delivered } = banMember(rc.server, target, reason);
    const ban = rc.server.state.bans.get(target);
    if (ban) ban.expiresAt = duration.until;
    recordAudit(rc.server, 'ban', rc.caller, target, { reason });
    return ok({ ok: true, delivered });
  });

  router.add('POST', '/moderation/voice-kick', (rc) => {
    requirePermission(rc, 'moderate_voice');
    const body = objectBody(rc);
    const target = targetOf(rc, body);
    recordAudit(rc.server, 'voice_kick', rc.caller, target, { reason: reasonOf(body) });
    removeFromVoice(rc.server, target);
    return ok();
  });

  for (const [path, permission, permanent, maxMs, apply] of TIMED) {
    router.add('POST', path, (rc) => {
      requirePermission(rc, permission);
      const body = objectBody(rc);
      const member = memberOf(rc, targetOf(rc, body));
      const reason = reasonOf(body);
      const duration = durationOf(body, rc.server.clock.nowMs(), { permanent, maxMs });
      apply(member, duration.until);
      recordAudit(rc.server, auditKind(path), rc.caller, member.publicKey, { reason });
      return ok({ ok: true, banType: duration.banType, until: duration.until });
    });
  }

  for (const [path, permission, flags] of QUICK) {
    router.add('POST', path, (rc) => {
      requirePermission(rc, permission);
      const member = memberOf(rc, targetOf(rc, objectBody(rc)));
      Object.assign(member, flags);
      recordAudit(rc.server, auditKind(path), rc.caller, member.publicKey);
      return ok();
    });
  }
}
