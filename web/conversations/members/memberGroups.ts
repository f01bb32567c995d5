// The member pane's grouping: the online members under the first role they hold that the server
// shows apart, or under "Online"; everyone else under "Offline", never by role.
//
// A server may have thousands of members and a presence snapshot arrives for all of them at once,
// usually changing nobody's group. So the members are put in display-name order once per member
// list, each member's first shown-apart role once per member list and role list, and a snapshot
// costs one pass that works out each member's group; when no member changed group the previous
// groups are kept as they are.

import type { Role, ServerMember } from '../../foundation/model';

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

// The locale's string comparison, made once: the same order as `localeCompare` without arguments.
const collator = new Intl.Collator();

const nameOrders = new WeakMap<readonly ServerMember[], readonly ServerMember[]>();

/**
 * The members sorted by display name, ties in list order (the sort is stable), worked out once per
 * member list. Grouping in this order leaves every group sorted as it is filled.
 */
export function byDisplayNameOrder(members: readonly ServerMember[]): readonly ServerMember[] {
  let order = nameOrders.get(members);
  if (!order) {
    const names = members.map(memberDisplayName);
    const indexes = members.map((_, index) => index);
    indexes.sort((a, b) => collator.compare(names[a]!, names[b]!));
    order = indexes.map((index) => members[index]!);
    nameOrders.set(members, order);
  }
  return order;
}

/** For each member of `ordered`, the first shown-apart role they hold, or null. */
function firstRolesShownApart(ordered: readonly ServerMember[], apart: readonly Role[]): (string | null)[] {
  return ordered.map((member) => {
    if (member.customRoles.length === 0) return null;
    const held = new Set(member.customRoles.map((role) => role.id));
    return apart.find((role) => held.has(role.id))?.id ?? null;
  });
}

/** The group each member of `ordered` belongs to with these presences. */
function groupKeys(ordered: readonly ServerMember[], firstRoles: readonly (string | null)[], presences: Readonly<Record<string, string>>): string[] {
  return ordered.map((member, index) =>
    isOnline(presences[member.publicKey]) ? (firstRoles[index] ?? ONLINE_GROUP_KEY) : OFFLINE_GROUP_KEY,
  );
}

function buildGroups(ordered: readonly ServerMember[], keys: readonly string[], apart: readonly Role[]): MemberGroup[] {
  const buckets = new Map<string, ServerMember[]>();
  for (const role of apart) buckets.set(role.id, []);
  buckets.set(ONLINE_GROUP_KEY, []);
  buckets.set(OFFLINE_GROUP_KEY, []);
  ordered.forEach((member, index) => buckets.get(keys[index]!)!.push(member));

  const groups: MemberGroup[] = [];
  for (const role of apart) {
    const list = buckets.get(role.id)!;
    if (list.length > 0) groups.push({ key: role.id, label: role.name, color: role.color, dimmed: false, members: list });
  }
  const online = buckets.get(ONLINE_GROUP_KEY)!;
  if (online.length > 0) groups.push({ key: ONLINE_GROUP_KEY, label: 'Online', dimmed: false, members: online });
  const offline = buckets.get(OFFLINE_GROUP_KEY)!;
  if (offline.length > 0) groups.push({ key: OFFLINE_GROUP_KEY, label: 'Offline', dimmed: true, members: offline });
  return groups;
}

export function groupMembers(
  members: readonly ServerMember[],
  presences: Readonly<Record<string, string>>,
  roles: readonly Role[],
): MemberGroup[] {
  const apart = rolesShownApart(roles);
  const ordered = byDisplayNameOrder(members);
  return buildGroups(ordered, groupKeys(ordered, firstRolesShownApart(ordered, apart), presences), apart);
}

/**
 * `groupMembers` that remembers its last answer: the same member and role lists with presences
 * that move nobody to another group give the previous groups back (the same array).
 */
export function memberGrouper(): typeof groupMembers {
  let lastMembers: readonly ServerMember[] | null = null;
  let lastRoles: readonly Role[] | null = null;
  let apart: Role[] = [];
  let firstRoles: (string | null)[] = [];
  let lastKeys: string[] = [];
  let lastGroups: MemberGroup[] = [];

  return (members, presences, roles) => {
    const ordered = byDisplayNameOrder(members);
    const listsChanged = members !== lastMembers || roles !== lastRoles;
    if (listsChanged) {
      apart = rolesShownApart(roles);
      firstRoles = firstRolesShownApart(ordered, apart);
    }
    const keys = groupKeys(ordered, firstRoles, presences);
    if (!listsChanged && keys.every((key, index) => key === lastKeys[index])) return lastGroups;
    lastMembers = members;
    lastRoles = roles;
    lastKeys = keys;
    lastGroups = buildGroups(ordered, keys, apart);
    return lastGroups;
  };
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
