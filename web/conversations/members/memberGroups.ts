// The member pane's grouping: the online members under the first role they hold that the server
// shows apart, or under "Online"; everyone else under "Offline", never by role.

import type { Role, ServerMember } from '../../foundation/store/types';

/** The presence values that count as online in the member list. */
export const ONLINE_STATUSES: readonly string[] = ['online', 'away', 'do_not_disturb'];

export const ONLINE_GROUP_KEY = '__online';
export const OFFLINE_GROUP_KEY = '__offline';

export function isOnline(status: string | undefined): boolean {
  return status !== undefined && ONLINE_STATUSES.includes(status);
}

/** Nickname when set, else the user name. */
export function memberDisplayName(member: Pick<ServerMember, 'nickname' | 'username'>): string {
  return member.nickname || member.username;
}

export interface MemberGroup {
  /** A role id, "__online" or "__offline". */
  key: string;
  label: string;
  /** Role groups only. */
  color?: string;
  dimmed: boolean;
  members: ServerMember[];
}

/** The roles that get a section of their own, in the server's role order. */
export function rolesShownApart(roles: readonly Role[]): Role[] {
  return roles.filter((role) => role.display !== 'none' && !role.isBuiltIn);
}

const byDisplayName = (a: ServerMember, b: ServerMember) => memberDisplayName(a).localeCompare(memberDisplayName(b));

export function groupMembers(
  members: readonly ServerMember[],
  presences: Readonly<Record<string, string>>,
  roles: readonly Role[],
): MemberGroup[] {
  const apart = rolesShownApart(roles);
  const byRole = new Map<string, ServerMember[]>(apart.map((role) => [role.id, []]));
  const online: ServerMember[] = [];
  const offline: ServerMember[] = [];
  for (const member of members) {
    if (!isOnline(presences[member.publicKey])) {
      offline.push(member);
      continue;
    }
    const held = new Set(member.customRoles.map((role) => role.id));
    const first = apart.find((role) => held.has(role.id));
    if (first) byRole.get(first.id)!.push(member);
    else online.push(member);
  }

  const groups: MemberGroup[] = [];
  for (const role of apart) {
    const list = byRole.get(role.id)!;
    if (list.length > 0) groups.push({ key: role.id, label: role.name, color: role.color, dimmed: false, members: list.sort(byDisplayName) });
  }
  if (online.length > 0) groups.push({ key: ONLINE_GROUP_KEY, label: 'Online', dimmed: false, members: online.sort(byDisplayName) });
  if (offline.length > 0) groups.push({ key: OFFLINE_GROUP_KEY, label: 'Offline', dimmed: true, members: offline.sort(byDisplayName) });
  return groups;
}

export type MemberPaneRow =
  | { kind: 'header'; key: string; label: string; count: number; color?: string }
  | { kind: 'member'; key: string; member: ServerMember; dimmed: boolean };

/** The pane as one flat list: each group's header row, then its members' rows. */
export function memberPaneRows(groups: readonly MemberGroup[]): MemberPaneRow[] {
  return groups.flatMap((group): MemberPaneRow[] => [
    { kind: 'header', key: `header-${group.key}`, label: group.label, count: group.members.length, color: group.color },
    ...group.members.map((member): MemberPaneRow => ({ kind: 'member', key: member.publicKey, member, dimmed: group.dimmed })),
  ]);
}
