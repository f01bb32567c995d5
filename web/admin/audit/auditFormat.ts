// The one-line text of an audit-log entry, also used wherever the log is listed: its own words,
// and the names and values others chose, kept apart so that they can be drawn isolated.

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

/**
 * A piece of an entry's line: the line's own words, or a text someone else chose (a name, a
 * reason, a value the server recorded), which is drawn direction-isolated so that marks such as
 * U+202E in it cannot reorder the words around it.
 */
export interface AuditPart {
  text: string;
  chosen?: true;
}

const chosen = (text: string): AuditPart => ({ text, chosen: true });

type Piece = AuditPart | readonly AuditPart[];

/** The line's words around the pieces, as parts; words of the template are never isolated. */
function line(words: TemplateStringsArray, ...pieces: Piece[]): AuditPart[] {
  const parts: AuditPart[] = [];
  words.forEach((text, i) => {
    if (text !== '') parts.push({ text });
    const piece = pieces[i];
    if (piece !== undefined) parts.push(...(Array.isArray(piece) ? piece : [piece as AuditPart]));
  });
  return parts;
}

/** The parts of "<field>: <from> → <to>" per property of an object of {from, to}, joined by ", ". */
function fieldChangeParts(value: unknown): AuditPart[] {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return [];
  return Object.entries(value as Record<string, unknown>).flatMap(([field, change], index) => {
    const c = typeof change === 'object' && change !== null ? (change as Record<string, unknown>) : {};
    const from = present(c.from) ? chosen(valueText(c.from)) : { text: '—' };
    const to = present(c.to) ? chosen(valueText(c.to)) : { text: '—' };
    return [...(index > 0 ? [{ text: ', ' }] : []), chosen(field), { text: ': ' }, from, { text: ' → ' }, to];
  });
}

/** "<field>: <from> → <to>" per property of an object of {from, to}, joined by ", "; else "". */
export function formatFieldChanges(value: unknown): string {
  return textOf(fieldChangeParts(value));
}

// A kind that names its target but arrives without one still reads as a sentence.
const NO_TARGET: AuditPart = { text: 'someone' };

type Template = (a: AuditPart, t: AuditPart, r: AuditPart[], m: Record<string, unknown>) => AuditPart[];

const or = (m: Record<string, unknown>, key: string, missing: '?' | '—'): AuditPart =>
  present(m[key]) ? chosen(valueText(m[key])) : { text: missing };

const nonEmptyList = (value: unknown): string[] | null =>
  Array.isArray(value) && value.length > 0 ? value.map(valueText) : null;

const TEMPLATES: Record<string, Template> = {
  kick: (a, t, r) => line`${a} kicked ${t}${r}`,
  ban: (a, t, r) => line`${a} banned ${t}${r}`,
  unban: (a, t) => line`${a} unbanned ${t}`,
  leave: (a) => line`${a} left the server`,
  join: (a, _t, _r, m) =>
    m.claimedOwnership === true
      ? line`${a} joined and claimed ownership`
      : m.rejoin === true
        ? line`${a} requested to rejoin`
        : line`${a} requested to join`,
  approve: (a, t) => line`${a} approved ${t}`,
  deny: (a, t) => line`${a} denied ${t}`,
  voice_kick: (a, t, r) => line`${a} disconnected ${t} from voice${r}`,
  voice_ban: (a, t, r) => line`${a} voice-banned ${t}${r}`,
  voice_unban: (a, t) => line`${a} lifted ${t}'s voice ban`,
  chat_ban: (a, t, r) => line`${a} chat-banned ${t}${r}`,
  chat_unban: (a, t) => line`${a} lifted ${t}'s chat ban`,
  timeout: (a, t, r) => line`${a} timed out ${t}${r}`,
  timeout_remove: (a, t) => line`${a} removed ${t}'s timeout`,
  server_mute: (a, t) => line`${a} server-muted ${t}`,
  server_unmute: (a, t) => line`${a} server-unmuted ${t}`,
  server_deafen: (a, t) => line`${a} server-deafened ${t}`,
  server_undeafen: (a, t) => line`${a} server-undeafened ${t}`,
  unfriend: (a, t) => line`${a} unfriended ${t}`,
  block: (a, t) => line`${a} blocked ${t}`,
  unblock: (a, t) => line`${a} unblocked ${t}`,
  delete_chat: (a) => line`${a} deleted a message`,
  edit_chat: (a) => line`${a} edited a message`,
  emoji_add: (a, _t, _r, m) => line`${a} added emoji :${or(m, 'name', '?')}:`,
  emoji_remove: (a, _t, _r, m) => line`${a} removed emoji :${or(m, 'name', '?')}:`,
  server_update_triggered: (a, _t, _r, m) => line`${a} triggered a server update (from v${or(m, 'fromVersion', '?')})`,
  // Arrows and dashes in these templates are escapes: the build writes scripts as ASCII, and a
  // tagged template's text is left as written.
  server_setting_changed: (a, _t, _r, m) =>
    line`${a} changed a server setting (${or(m, 'key', '?')}: ${or(m, 'from', '\u2014')} \u2192 ${or(m, 'to', '\u2014')})`,
  channel_create: (a, _t, _r, m) => line`${a} created channel "${or(m, 'name', '?')}"`,
  channel_rename: (a, _t, _r, m) => line`${a} renamed a channel (${or(m, 'from', '?')} \u2192 ${or(m, 'to', '?')})`,
  channel_delete: (a, _t, _r, m) => line`${a} deleted channel "${or(m, 'name', '?')}"`,
  channel_restore: (a, _t, _r, m) => line`${a} restored channel "${or(m, 'name', '?')}"`,
  channel_purge: (a, _t, _r, m) => line`${a} permanently purged channel "${or(m, 'name', '?')}"`,
  channel_move: (a) => line`${a} moved a channel`,
  channel_arrangement_update: (a) => line`${a} rearranged channels`,
  channel_group_create: (a, _t, _r, m) => line`${a} created channel group "${or(m, 'name', '?')}"`,
  channel_group_rename: (a, _t, _r, m) => line`${a} renamed a channel group (${or(m, 'from', '?')} \u2192 ${or(m, 'to', '?')})`,
  channel_group_delete: (a, _t, _r, m) => line`${a} deleted channel group "${or(m, 'name', '?')}"`,
  channel_group_restore: (a, _t, _r, m) => line`${a} restored channel group "${or(m, 'name', '?')}"`,
  channel_group_purge: (a, _t, _r, m) => line`${a} permanently purged channel group "${or(m, 'name', '?')}"`,
  role_create: (a, _t, _r, m) => line`${a} created role "${or(m, 'name', '?')}"`,
  role_delete: (a, _t, _r, m) => line`${a} deleted role "${or(m, 'name', '?')}"`,
  role_update: (a, _t, _r, m) => line`${a} edited role "${or(m, 'name', '?')}" (${fieldChangeParts(m.changes)})`,
  role_permissions_changed: (a, _t, _r, m) => {
    const added = nonEmptyList(m.added);
    const removed = nonEmptyList(m.removed);
    const pieces = [added ? [{ text: '+' }, chosen(added.join(', '))] : null, removed ? [{ text: '-' }, chosen(removed.join(', '))] : null]
      .filter((p) => p !== null)
      .flatMap((p, i) => (i > 0 ? [{ text: ' ' }, ...p] : p));
    return line`${a} changed permissions on "${or(m, 'roleName', '?')}": ${pieces}`;
  },
  role_assign: (a, t, _r, m) => line`${a} assigned "${or(m, 'roleName', '?')}" to ${t}`,
  role_unassign: (a, t, _r, m) => line`${a} removed "${or(m, 'roleName', '?')}" from ${t}`,
  profile_update: (a, _t, _r, m) => line`${a} updated their profile (${fieldChangeParts(m.changes)})`,
  nickname_change: (a, _t, _r, m) => line`${a} changed their nickname (${or(m, 'from', '?')} \u2192 ${or(m, 'to', '?')})`,
};

/** Every kind with its own wording. */
export const AUDIT_KINDS: readonly string[] = Object.keys(TEMPLATES);

/** The line of an entry as parts, the texts others chose marked as such. */
export function auditEntryParts(entry: AuditEntry): AuditPart[] {
  const a = chosen(auditUserLabel(entry.actor));
  const t = entry.target ? chosen(auditUserLabel(entry.target)) : null;
  const r = typeof entry.reason === 'string' && entry.reason !== '' ? line` (${chosen(entry.reason)})` : [];
  const m = entry.metadata && typeof entry.metadata === 'object' ? entry.metadata : {};
  const template = Object.prototype.hasOwnProperty.call(TEMPLATES, entry.activityName) ? TEMPLATES[entry.activityName] : undefined;
  if (template) return template(a, t ?? NO_TARGET, r, m);
  return line`${a} \u2014 ${chosen(entry.activityName)}${t !== null ? line` \u2192 ${t}` : []}${r}`;
}

function textOf(parts: readonly AuditPart[]): string {
  return parts.map((part) => part.text).join('');
}

export function formatAuditEntry(entry: AuditEntry): string {
  return textOf(auditEntryParts(entry));
}
