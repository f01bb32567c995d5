// The rows of the mention list for a query: "everyone", then the server's roles, then its members.

import type { Role, ServerMember } from '../../foundation/model';

export type MentionSuggestion =
  | { kind: 'everyone'; key: 'everyone'; label: 'everyone' }
  | { kind: 'role'; key: string; label: string; color: string }
  | { kind: 'member'; key: string; label: string; publicKey: string; username: string };

/** A member's name as the list and the message text show it. */
export function memberLabel(member: Pick<ServerMember, 'nickname' | 'username'>): string {
  return member.nickname || member.username;
}

interface MemberSearchKey {
  label: string;
  lowerLabel: string;
  lowerUsername: string;
}

// A member list is replaced, never changed in place, so its lower-cased names can be kept with it:
// every keystroke of a query then only compares texts.
const searchKeysByList = new WeakMap<readonly ServerMember[], MemberSearchKey[]>();

function memberSearchKeys(members: readonly ServerMember[]): MemberSearchKey[] {
  let keys = searchKeysByList.get(members);
  if (!keys) {
    keys = members.map((member) => {
      const label = memberLabel(member);
      return { label, lowerLabel: label.toLowerCase(), lowerUsername: member.username.toLowerCase() };
    });
    searchKeysByList.set(members, keys);
  }
  return keys;
}

/** Every row whose name contains the query (letter case ignored); no limit on the length. */
export function buildMentionSuggestions(
  query: string,
  roles: readonly Role[],
  members: readonly ServerMember[],
): MentionSuggestion[] {
  const q = query.toLowerCase();
  const rows: MentionSuggestion[] = [];
  if ('everyone'.startsWith(q)) rows.push({ kind: 'everyone', key: 'everyone', label: 'everyone' });
  for (const role of roles) {
    if (role.name.toLowerCase().includes(q)) {
      rows.push({ kind: 'role', key: `role:${role.id}`, label: role.name, color: role.color });
    }
  }
  const keys = memberSearchKeys(members);
  for (let i = 0; i < members.length; i++) {
    const key = keys[i]!;
    if (!key.lowerLabel.includes(q) && !key.lowerUsername.includes(q)) continue;
    const member = members[i]!;
    rows.push({
      kind: 'member',
      key: `member:${member.publicKey}`,
      label: key.label,
      publicKey: member.publicKey,
      username: member.username,
    });
  }
  return rows;
}

/** What a picked row puts into the sent text in place of its label. */
export function mentionReplacement(row: MentionSuggestion): string {
  return row.kind === 'member' ? row.publicKey : row.label;
}
