// Server administration: the server's own settings with their change history, the ban list and
// unbanning, the join requests a moderator approves or denies, and the audit log that every
// administrative action on this server writes to. Each route needs its permission (403 {error}
// without it).

import type { ServerContext } from './context.ts';
import { admitMember, denyJoinRequest } from './join.ts';
import { HttpError, isObject, objectBody, ok, type JsonObject, type RequestContext, type Router } from './router.ts';
import type { ServerState } from './state.ts';

export interface AuditUser {
  publicKey: string;
  username?: string;
}

export interface AuditRecord {
  id: string;
  activityName: string;
  actor: AuditUser;
  target: AuditUser | null;
  reason?: string;
  metadata?: JsonObject;
  timestamp: string;
}

export interface SettingChange {
  id: string;
  key: string;
  to: string;
  actorUsername?: string;
  actorPublicKey: string;
  timestamp: string;
}

function userOf(state: ServerState, publicKey: string): AuditUser {
  const username = state.users.get(publicKey)?.username;
  return username ? { publicKey, username } : { publicKey };
}

/** Writes one entry of the audit log at the server clock's time. */
export function recordAudit(
  server: ServerContext,
  activityName: string,
  actor: string,
  target: string | null,
  extra: { reason?: string | null; metadata?: JsonObject } = {},
): AuditRecord {
  const { state } = server;
  const entry: AuditRecord = {
    id: state.admin.id('audit'),
    activityName,
    actor: userOf(state, actor),
    target: target === null ? null : userOf(state, target),
    timestamp: server.clock.iso(),
    ...(extra.reason ? { reason: extra.reason } : {}),
    ...(extra.metadata ? { metadata: extra.metadata } : {}),
  };
  state.admin.audit.push(entry);
  return entry;
}

/** The fields of GET /server-settings that the administration owns. */
export function adminSettingsView(state: ServerState) {
  const admin = state.admin;
  return {
    gifApiKeySet: state.gifEnabled,
    retainRolesOnRejoin: admin.retainRolesOnRejoin,
    dmsDisabled: admin.dmsDisabled,
    serverMessagesChannelId: admin.serverMessagesChannelId,
    serverVersion: admin.serverVersion,
  };
}

function requireAny(rc: RequestContext, ...permissions: string[]): void {
  const held = rc.server.state.permissionsOf(rc.caller);
  if (!permissions.some((p) => held.includes(p))) throw new HttpError(403, `Missing permission ${permissions.join(' or ')}`);
}

const SWITCHES = ['retainRolesOnRejoin', 'showDeletedMessages', 'dmsDisabled'] as const;
const SETTING_KEYS = [...SWITCHES, 'gifApiKey', 'serverMessagesChannelId'];

function patchSettings(rc: RequestContext) {
  requireAny(rc, 'manage_server');
  const server = rc.server;
  const { state } = server;
  const body = objectBody(rc);
  const keys = Object.keys(body);
  if (keys.length !== 1 || !SETTING_KEYS.includes(keys[0]!)) throw new HttpError(400, `send exactly one of ${SETTING_KEYS.join(', ')}`);
  const key = keys[0]!;
  const value = body[key];
  const note = (historyKey: string, from: unknown, to: unknown, historyTo: string) => {
    const user = state.users.get(rc.caller);
    state.admin.history.push({
      id: state.admin.id('setting'),
      key: historyKey,
      to: historyTo,
      actorPublicKey: rc.caller,
      timestamp: server.clock.iso(),
      ...(user ? { actorUsername: user.username } : {}),
    });
    recordAudit(server, 'server_setting_changed', rc.caller, null, { metadata: { key, from, to } });
  };

  if (key === 'gifApiKey') {
    if (typeof value !== 'string') throw new HttpError(400, 'gifApiKey must be text');
    state.admin.gifApiKey = value.trim();
    state.gifEnabled = state.admin.gifApiKey !== '';
    // The key itself is never written anywhere it could be read back.
    recordAudit(server, 'server_setting_changed', rc.caller, null, { metadata: { key } });
    return ok({ ok: true, gifApiKeySet: state.gifEnabled });
  }
  if (key === 'serverMessagesChannelId') {
    if (value !== null && (typeof value !== 'string' || !state.channels.some((c) => c.id === value && c.type === 'text'))) {
      throw new HttpError(400, 'serverMessagesChannelId must be a text channel of this server or null');
    }
    const from = state.admin.serverMessagesChannelId;
    state.admin.serverMessagesChannelId = value;
    note('server_messages_channel', from ?? 'none', value ?? 'none', value ?? 'none');
    return ok({ ok: true });
  }
  if (typeof value !== 'boolean') throw new HttpError(400, `${key} must be true or false`);
  const from = key === 'showDeletedMessages' ? state.showDeletedMessages : state.admin[key as 'retainRolesOnRejoin' | 'dmsDisabled'];
  if (key === 'showDeletedMessages') state.showDeletedMessages = value;
  else state.admin[key as 'retainRolesOnRejoin' | 'dmsDisabled'] = value;
  note(key, from, value, String(value));
  return ok({ ok: true });
}

/** Newest first; the same time is ordered by the order of writing, newest first. */
function auditPage(rc: RequestContext) {
  requireAny(rc, 'view_audit_log', 'access_log_browser');
  const { admin } = rc.server.state;
  const before = rc.query.get('before');
  const inclusive = rc.query.get('inclusive') === 'true';
  if (before !== null && !Number.isFinite(Date.parse(before))) throw new HttpError(400, 'before must be an ISO time');
  const cut = before === null ? null : Date.parse(before);
  const ordered = admin.audit
    .map((entry, index) => ({ entry, index, ms: Date.parse(entry.timestamp) }))
    .sort((a, b) => b.ms - a.ms || b.index - a.index)
    .filter(({ ms }) => cut === null || ms < cut || (inclusive && ms === cut));
  return ok(ordered.slice(0, admin.auditPageSize).map(({ entry }) => entry));
}

function pendingKey(rc: RequestContext): string {
  const key = rc.params.key!;
  if (!rc.server.state.pending.has(key)) throw new HttpError(404, 'no pending join request for that key');
  return key;
}

export function registerAdministrationRoutes(router: Router): void {
  router.add('PATCH', '/server-settings', patchSettings);

  router.add('GET', '/server-settings/history', (rc) => {
    requireAny(rc, 'manage_server', 'ban_members');
    return ok([...rc.server.state.admin.history].reverse());
  });

  router.add('GET', '/admin/bans', (rc) => {
    requireAny(rc, 'ban_members');
    const { state } = rc.server;
    return ok(
      [...state.bans.values()].map((ban) => ({
        publicKey: ban.publicKey,
        username: state.users.get(ban.publicKey)?.username ?? ban.publicKey,
        ...(ban.reason ? { banReason: ban.reason } : {}),
        ...(ban.expiresAt ? { banExpiresAt: ban.expiresAt } : {}),
      })),
    );
  });

  router.add('POST', '/admin/unban', (rc) => {
    requireAny(rc, 'ban_members');
    const target = objectBody(rc).targetPublicKey;
    if (typeof target !== 'string' || target === '') throw new HttpError(400, 'targetPublicKey is required');
    if (!rc.server.state.bans.delete(target)) throw new HttpError(404, 'that key is not banned');
    recordAudit(rc.server, 'unban', rc.caller, target);
    return ok();
  });

  router.add('GET', '/history', auditPage);

  router.add('GET', '/members/pending', (rc) => {
    requireAny(rc, 'view_join_requests');
    const { state } = rc.server;
    return ok(
      [...state.pending.values()].map((p) => ({
        publicKey: p.publicKey,
        username: state.users.get(p.publicKey)?.username ?? 'Unknown',
        pfp: state.users.get(p.publicKey)?.pfp ?? null,
        joinedAt: p.requestedAt,
      })),
    );
  });

  router.add('POST', '/members/:key/approve', (rc) => {
    requireAny(rc, 'approve_members');
    const key = pendingKey(rc);
    admitMember(rc.server, key);
    recordAudit(rc.server, 'approve', rc.caller, key);
    return ok();
  });

  router.add('POST', '/members/:key/deny', (rc) => {
    requireAny(rc, 'approve_members');
    const key = pendingKey(rc);
    denyJoinRequest(rc.server, key);
    recordAudit(rc.server, 'deny', rc.caller, key);
    return ok();
  });
}

function auditInput(raw: unknown, server: ServerContext): AuditRecord {
  if (!isObject(raw) || typeof raw.activityName !== 'string' || !isObject(raw.actor) || typeof raw.actor.publicKey !== 'string') {
    throw new HttpError(400, 'each entry needs activityName and actor.publicKey');
  }
  const timestamp = raw.timestamp ?? server.clock.iso();
  if (typeof timestamp !== 'string' || !Number.isFinite(Date.parse(timestamp))) throw new HttpError(400, 'timestamp must be an ISO time');
  return {
    id: typeof raw.id === 'string' ? raw.id : server.state.admin.id('audit'),
    activityName: raw.activityName,
    actor: raw.actor as unknown as AuditUser,
    target: isObject(raw.target) ? (raw.target as unknown as AuditUser) : null,
    timestamp,
    ...(typeof raw.reason === 'string' ? { reason: raw.reason } : {}),
    ...(isObject(raw.metadata) ? { metadata: raw.metadata } : {}),
  };
}

/** Control port: add audit entries as given ({entries}), and set the page size or server version. */
export function registerAdministrationControlRoutes(router: Router, server: ServerContext): void {
  const add = (method: string, path: string, handler: Parameters<Router['add']>[2]) => router.add(method, path, handler, { auth: false });
  add('POST', '/audit', (rc) => {
    const body = objectBody(rc);
    if (!Array.isArray(body.entries)) throw new HttpError(400, 'entries must be a list');
    const entries = body.entries.map((raw) => auditInput(raw, server));
    server.state.admin.audit.push(...entries);
    return ok({ added: entries.length });
  });
  add('GET', '/audit', () => ok({ entries: server.state.admin.audit }));
  add('POST', '/administration', (rc) => {
    const body = objectBody(rc);
    const admin = server.state.admin;
    if (body.auditPageSize !== undefined) {
      if (!Number.isInteger(body.auditPageSize) || (body.auditPageSize as number) < 1) throw new HttpError(400, 'auditPageSize must be a positive integer');
      admin.auditPageSize = body.auditPageSize as number;
    }
    if (body.serverVersion !== undefined) {
      if (typeof body.serverVersion !== 'string') throw new HttpError(400, 'serverVersion must be text');
      admin.serverVersion = body.serverVersion;
    }
    return ok({ auditPageSize: admin.auditPageSize, serverVersion: admin.serverVersion });
  });
}
