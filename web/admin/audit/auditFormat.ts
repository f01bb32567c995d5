// The one-line text of an audit-log entry, also used wherever the log is listed.

export interface AuditUser {
  publicKey: string;
  username?: string | null;
}

export interface AuditEntry {
  id: string;
  activityName: string;
  actor: AuditUser;
  target: AuditUser | null;
  reason?: string | null;
  metadata?: Record<string, unknown> | null;
  timestamp: string;
}

/** The username, else the first 8 characters of the key and an ellipsis. */
export function auditUserLabel(user: AuditUser): string {
  return user.username ? user.username : `${user.publicKey.slice(0, 8)}…`;
}

function valueText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'object' && value !== null) return JSON.stringify(value);
  return String(value);
}

function present(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** "<field>: <from> → <to>" per property of an object of {from, to}, joined by ", "; else "". */
export function formatFieldChanges(value: unknown): string {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return '';
  return Object.entries(value as Record<string, unknown>)
    .map(([field, change]) => {
      const c = typeof change === 'object' && change !== null ? (change as Record<string, unknown>) : {};
      const from = present(c.from) ? valueText(c.from) : '—';
      const to = present(c.to) ? valueText(c.to) : '—';
      return `${field}: ${from} → ${to}`;
    })
    .join(', ');
}

// A kind that names its target but arrives without one still reads as a sentence.
const NO_TARGET = 'someone';

type Template = (a: string, t: string, r: string, m: Record<string, unknown>) => string;

const or = (m: Record<string, unknown>, key: string, missing: '?' | '—') => (present(m[key]) ? valueText(m[key]) : missing);

const nonEmptyList = (value: unknown): string[] | null =>
  Array.isArray(value) && value.length > 0 ? value.map(valueText) : null;

const TEMPLATES: Record<string, Template> = {
  kick: (a, t, r) => `${a} kicked ${t}${r}`,
  ban: (a, t, r) => `${a} banned ${t}${r}`,
  unban: (a, t) => `${a} unbanned ${t}`,
  leave: (a) => `${a} left the server`,
  join: (a, _t, _r, m) =>
    m.claimedOwnership === true
      ? `${a} joined and claimed ownership`
      : m.rejoin === true
        ? `${a} requested to rejoin`
        : `${a} requested to join`,
  approve: (a, t) => `${a} approved ${t}`,
  deny: (a, t) => `${a} denied ${t}`,
  voice_kick: (a, t, r) => `${a} disconnected ${t} from voice${r}`,
  voice_ban: (a, t, r) => `${a} voice-banned ${t}${r}`,
  voice_unban: (a, t) => `${a} lifted ${t}'s voice ban`,
  chat_ban: (a, t, r) => `${a} chat-banned ${t}${r}`,
  chat_unban: (a, t) => `${a} lifted ${t}'s chat ban`,
  timeout: (a, t, r) => `${a} timed out ${t}${r}`,
  timeout_remove: (a, t) => `${a} removed ${t}'s timeout`,
  server_mute: (a, t) => `${a} server-muted ${t}`,
  server_unmute: (a, t) => `${a} server-unmuted ${t}`,
  server_deafen: (a, t) => `${a} server-deafened ${t}`,
  server_undeafen: (a, t) => `${a} server-undeafened ${t}`,
  unfriend: (a, t) => `${a} unfriended ${t}`,
  block: (a, t) => `${a} blocked ${t}`,
  unblock: (a, t) => `${a} unblocked ${t}`,
  delete_chat: (a) => `${a} deleted a message`,
  edit_chat: (a) => `${a} edited a message`,
  emoji_add: (a, _t, _r, m) => `${a} added emoji :${or(m, 'name', '?')}:`,
  emoji_remove: (a, _t, _r, m) => `${a} removed emoji :${or(m, 'name', '?')}:`,
  server_update_triggered: (a, _t, _r, m) => `${a} triggered a server update (from v${or(m, 'fromVersion', '?')})`,
  server_setting_changed: (a, _t, _r, m) =>
    `${a} changed a server setting (${or(m, 'key', '?')}: ${or(m, 'from', '—')} → ${or(m, 'to', '—')})`,
  channel_create: (a, _t, _r, m) => `${a} created channel "${or(m, 'name', '?')}"`,
  channel_rename: (a, _t, _r, m) => `${a} renamed a channel (${or(m, 'from', '?')} → ${or(m, 'to', '?')})`,
  channel_delete: (a, _t, _r, m) => `${a} deleted channel "${or(m, 'name', '?')}"`,
  channel_restore: (a, _t, _r, m) => `${a} restored channel "${or(m, 'name', '?')}"`,
  channel_purge: (a, _t, _r, m) => `${a} permanently purged channel "${or(m, 'name', '?')}"`,
  channel_move: (a) => `${a} moved a channel`,
  channel_arrangement_update: (a) => `${a} rearranged channels`,
  channel_group_create: (a, _t, _r, m) => `${a} created channel group "${or(m, 'name', '?')}"`,
  channel_group_rename: (a, _t, _r, m) => `${a} renamed a channel group (${or(m, 'from', '?')} → ${or(m, 'to', '?')})`,
  channel_group_delete: (a, _t, _r, m) => `${a} deleted channel group "${or(m, 'name', '?')}"`,
  channel_group_restore: (a, _t, _r, m) => `${a} restored channel group "${or(m, 'name', '?')}"`,
  channel_group_purge: (a, _t, _r, m) => `${a} permanently purged channel group "${or(m, 'name', '?')}"`,
  role_create: (a, _t, _r, m) => `${a} created role "${or(m, 'name', '?')}"`,
  role_delete: (a, _t, _r, m) => `${a} deleted role "${or(m, 'name', '?')}"`,
  role_update: (a, _t, _r, m) => `${a} edited role "${or(m, 'name', '?')}" (${formatFieldChanges(m.changes)})`,
  role_permissions_changed: (a, _t, _r, m) => {
    const added = nonEmptyList(m.added);
    const removed = nonEmptyList(m.removed);
    const pieces = [added ? `+${added.join(', ')}` : null, removed ? `-${removed.join(', ')}` : null].filter((p) => p !== null);
    return `${a} changed permissions on "${or(m, 'roleName', '?')}": ${pieces.join(' ')}`;
  },
  role_assign: (a, t, _r, m) => `${a} assigned "${or(m, 'roleName', '?')}" to ${t}`,
  role_unassign: (a, t, _r, m) => `${a} removed "${or(m, 'roleName', '?')}" from ${t}`,
  profile_update: (a, _t, _r, m) => `${a} updated their profile (${formatFieldChanges(m.changes)})`,
  nickname_change: (a, _t, _r, m) => `${a} changed their nickname (${or(m, 'from', '?')} → ${or(m, 'to', '?')})`,
};

/** Every kind with its own wording. */
export const AUDIT_KINDS: readonly string[] = Object.keys(TEMPLATES);

export function formatAuditEntry(entry: AuditEntry): string {
  const a = auditUserLabel(entry.actor);
  const t = entry.target ? auditUserLabel(entry.target) : null;
  const r = typeof entry.reason === 'string' && entry.reason !== '' ? ` (${entry.reason})` : '';
  const m = entry.metadata && typeof entry.metadata === 'object' ? entry.metadata : {};
  const template = Object.prototype.hasOwnProperty.call(TEMPLATES, entry.activityName) ? TEMPLATES[entry.activityName] : undefined;
  if (template) return template(a, t ?? NO_TARGET, r, m);
  return `${a} — ${entry.activityName}${t !== null ? ` → ${t}` : ''}${r}`;
}

