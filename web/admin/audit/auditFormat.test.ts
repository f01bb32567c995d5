import { describe, expect, it } from 'vitest';
import { AUDIT_KINDS, auditEntryParts, auditUserLabel, formatAuditEntry, formatFieldChanges, type AuditEntry } from './auditFormat';

const ANN = { publicKey: 'AAAAAAAAAAAAkeyOfAnn', username: 'Ann' };
const BOB = { publicKey: 'BBBBBBBBBBBBkeyOfBob', username: 'Bob' };

function entry(activityName: string, extra: Partial<AuditEntry> = {}): AuditEntry {
  return { id: 'e1', activityName, actor: ANN, target: BOB, timestamp: '2026-03-01T12:00:00.000Z', ...extra };
}

describe('auditUserLabel', () => {
  it.each([
    [{ publicKey: 'abcdefghijkl', username: 'Ann' }, 'Ann'],
    [{ publicKey: 'abcdefghijkl' }, 'abcdefgh…'],
    [{ publicKey: 'abcdefghijkl', username: '' }, 'abcdefgh…'],
    [{ publicKey: 'abc', username: null }, 'abc…'],
  ])('%j reads %s', (user, text) => expect(auditUserLabel(user)).toBe(text));
});

describe('formatFieldChanges', () => {
  it.each<[unknown, string]>([
    [{ color: { from: '#5865f2' } }, 'color: #5865f2 → —'],
    [{ name: { from: 'A', to: 'B' }, display: { to: 'hoist' } }, 'name: A → B, display: — → hoist'],
    [{ count: { from: 1, to: 2 }, flag: { from: false, to: true } }, 'count: 1 → 2, flag: false → true'],
    [{ odd: 'not an object' }, 'odd: — → —'],
    [{}, ''],
    ['text', ''],
    [null, ''],
    [[{ from: 1 }], ''],
    [undefined, ''],
  ])('%j reads "%s"', (value, text) => expect(formatFieldChanges(value)).toBe(text));
});

describe('formatAuditEntry', () => {
  // Every kind, with the metadata its text names (reason "spam" where the text carries one).
  const TABLE: [string, Partial<AuditEntry>, string][] = [
    ['kick', { reason: 'spam' }, 'Ann kicked Bob (spam)'],
    ['ban', { reason: 'spam' }, 'Ann banned Bob (spam)'],
    ['unban', {}, 'Ann unbanned Bob'],
    ['leave', { target: null }, 'Ann left the server'],
    ['join', { target: null }, 'Ann requested to join'],
    ['approve', {}, 'Ann approved Bob'],
    ['deny', {}, 'Ann denied Bob'],
    ['voice_kick', { reason: 'loud' }, 'Ann disconnected Bob from voice (loud)'],
    ['voice_ban', { reason: 'loud' }, 'Ann voice-banned Bob (loud)'],
    ['voice_unban', {}, "Ann lifted Bob's voice ban"],
    ['chat_ban', { reason: 'spam' }, 'Ann chat-banned Bob (spam)'],
    ['chat_unban', {}, "Ann lifted Bob's chat ban"],
    ['timeout', { reason: 'cool off' }, 'Ann timed out Bob (cool off)'],
    ['timeout_remove', {}, "Ann removed Bob's timeout"],
    ['server_mute', {}, 'Ann server-muted Bob'],
    ['server_unmute', {}, 'Ann server-unmuted Bob'],
    ['server_deafen', {}, 'Ann server-deafened Bob'],
    ['server_undeafen', {}, 'Ann server-undeafened Bob'],
    ['unfriend', {}, 'Ann unfriended Bob'],
    ['block', {}, 'Ann blocked Bob'],
    ['unblock', {}, 'Ann unblocked Bob'],
    ['delete_chat', {}, 'Ann deleted a message'],
    ['edit_chat', {}, 'Ann edited a message'],
    ['emoji_add', { metadata: { name: 'party' } }, 'Ann added emoji :party:'],
    ['emoji_remove', { metadata: { name: 'party' } }, 'Ann removed emoji :party:'],
    ['server_update_triggered', { metadata: { fromVersion: '1.2.0' } }, 'Ann triggered a server update (from v1.2.0)'],
    ['server_setting_changed', { metadata: { key: 'dmsDisabled', from: false, to: true } }, 'Ann changed a server setting (dmsDisabled: false → true)'],
    ['channel_create', { metadata: { name: 'news' } }, 'Ann created channel "news"'],
    ['channel_rename', { metadata: { from: 'news', to: 'updates' } }, 'Ann renamed a channel (news → updates)'],
    ['channel_delete', { metadata: { name: 'news' } }, 'Ann deleted channel "news"'],
    ['channel_restore', { metadata: { name: 'news' } }, 'Ann restored channel "news"'],
    ['channel_purge', { metadata: { name: 'news' } }, 'Ann permanently purged channel "news"'],
    ['channel_move', {}, 'Ann moved a channel'],
    ['channel_arrangement_update', {}, 'Ann rearranged channels'],
    ['channel_group_create', { metadata: { name: 'Ops' } }, 'Ann created channel group "Ops"'],
    ['channel_group_rename', { metadata: { from: 'Ops', to: 'Crew' } }, 'Ann renamed a channel group (Ops → Crew)'],
    ['channel_group_delete', { metadata: { name: 'Ops' } }, 'Ann deleted channel group "Ops"'],
    ['channel_group_restore', { metadata: { name: 'Ops' } }, 'Ann restored channel group "Ops"'],
    ['channel_group_purge', { metadata: { name: 'Ops' } }, 'Ann permanently purged channel group "Ops"'],
    ['role_create', { metadata: { name: 'Mods' } }, 'Ann created role "Mods"'],
    ['role_delete', { metadata: { name: 'Mods' } }, 'Ann deleted role "Mods"'],
    ['role_update', { metadata: { name: 'Mods', changes: { color: { from: '#5865f2' } } } }, 'Ann edited role "Mods" (color: #5865f2 → —)'],
    ['role_permissions_changed', { metadata: { roleName: 'Mods', added: ['kick_members', 'ban_members'], removed: ['manage_roles'] } }, 'Ann changed permissions on "Mods": +kick_members, ban_members -manage_roles'],
    ['role_assign', { metadata: { roleName: 'Mods' } }, 'Ann assigned "Mods" to Bob'],
    ['role_unassign', { metadata: { roleName: 'Mods' } }, 'Ann removed "Mods" from Bob'],
    ['profile_update', { target: null, metadata: { changes: { username: { from: 'An', to: 'Ann' } } } }, 'Ann updated their profile (username: An → Ann)'],
    ['nickname_change', { target: null, metadata: { from: 'A', to: 'B' } }, 'Ann changed their nickname (A → B)'],
  ];

  it('has a wording for each of the 47 kinds, and the table covers each once', () => {
    expect(AUDIT_KINDS).toHaveLength(47);
    expect(new Set(TABLE.map(([kind]) => kind))).toEqual(new Set(AUDIT_KINDS));
  });

  it.each(TABLE)('%s', (kind, extra, text) => expect(formatAuditEntry(entry(kind, extra))).toBe(text));

  // Every text the entry brings (names, reason, metadata) carries a right-to-left override here;
  // the line's own words must never hold one, or it would reorder them when drawn.
  const OVERRIDE = '\u202E';
  const overridden = (value: unknown, inKeys = false): unknown =>
    typeof value === 'string'
      ? `${value}${OVERRIDE}`
      : Array.isArray(value)
        ? value.map((item) => overridden(item))
        : typeof value === 'object' && value !== null
          ? Object.fromEntries(
              Object.entries(value).map(([key, inner]) => [inKeys ? `${key}${OVERRIDE}` : key, overridden(inner, key === 'changes')]),
            )
          : value;

  it.each([...TABLE, ['something_new', {}, '']] as [string, Partial<AuditEntry>, string][])(
    '%s keeps what others chose apart from its own words',
    (kind, extra) => {
      const hostile = entry(kind, {
        ...extra,
        actor: { publicKey: ANN.publicKey, username: `Ann${OVERRIDE}` },
        target: extra.target === null ? null : { publicKey: BOB.publicKey, username: `Bob${OVERRIDE}` },
        ...(extra.reason ? { reason: `${extra.reason}${OVERRIDE}` } : {}),
        ...(extra.metadata ? { metadata: overridden(extra.metadata) as Record<string, unknown> } : {}),
      });
      const parts = auditEntryParts(hostile);
      expect(parts.filter((part) => !part.chosen).some((part) => part.text.includes(OVERRIDE))).toBe(false);
      expect(parts.some((part) => part.chosen && part.text === `Ann${OVERRIDE}`)).toBe(true);
    },
  );

  it.each<[string, Partial<AuditEntry>, string]>([
    ['join', { target: null, metadata: { claimedOwnership: true, rejoin: true } }, 'Ann joined and claimed ownership'],
    ['join', { target: null, metadata: { rejoin: true } }, 'Ann requested to rejoin'],
    ['join', { target: null, metadata: { claimedOwnership: 'yes' } }, 'Ann requested to join'],
    ['role_permissions_changed', { metadata: { roleName: 'Mods', added: ['kick_members', 'ban_members'] } }, 'Ann changed permissions on "Mods": +kick_members, ban_members'],
    ['role_permissions_changed', { metadata: { removed: ['x'], added: [] } }, 'Ann changed permissions on "?": -x'],
    ['emoji_add', {}, 'Ann added emoji :?:'],
    ['server_setting_changed', {}, 'Ann changed a server setting (?: — → —)'],
    ['server_setting_changed', { metadata: { key: 'k', from: null, to: '' } }, 'Ann changed a server setting (k: — → )'],
    ['channel_rename', { metadata: { to: 'b' } }, 'Ann renamed a channel (? → b)'],
    ['role_update', { metadata: { name: 'Mods' } }, 'Ann edited role "Mods" ()'],
    ['kick', { reason: '' }, 'Ann kicked Bob'],
    ['kick', { target: null }, 'Ann kicked someone'],
    ['kick', { actor: { publicKey: 'QQQQQQQQrest' }, target: { publicKey: 'ZZZZZZZZrest' } }, 'QQQQQQQQ… kicked ZZZZZZZZ…'],
    ['something_new', { target: null, reason: 'why' }, 'Ann — something_new (why)'],
    ['something_new', {}, 'Ann — something_new → Bob'],
    ['toString', { target: null }, 'Ann — toString'],
  ])('%s with %j', (kind, extra, text) => expect(formatAuditEntry(entry(kind, extra))).toBe(text));
});
