// The Roles section's data: reading what the server answers, what the viewer may do with each
// role, the edits of the working list, the body of the save and whether the server's roles
// changed under an open edit.

import type { BaseRoleName } from '../../foundation/overlay/MenuOption';
import { roleColorOr } from '../../foundation/schemas/roleColor';
import { DEFAULT_ROLE_COLOR, normalizeRoleDisplay } from '../../foundation/model';
import type { Role, RoleDisplay } from '../../foundation/model';
import { builtInRoleOrder, fixedRoleName, outranks, roleNameProblem, type RoleViewer } from './roleOrder';

export const NEW_ROLE_NAME = 'New Role';

/** A role as the section edits it: the store's form with its permissions. */
export interface EditableRole {
  id: string;
  name: string;
  color: string;
  isBuiltIn: boolean;
  display: RoleDisplay;
  permissions: string[];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** One role of GET "/roles"; null for an entry without an id. */
export function readEditableRole(value: unknown): EditableRole | null {
  if (!isRecord(value)) return null;
  const id = typeof value.id === 'string' || typeof value.id === 'number' ? String(value.id) : '';
  if (id === '') return null;
  return {
    id,
    name: typeof value.name === 'string' ? value.name : '',
    color: roleColorOr(value.color, DEFAULT_ROLE_COLOR),
    isBuiltIn: value.isBuiltIn === true,
    display: normalizeRoleDisplay(value.display),
    permissions: Array.isArray(value.permissions) ? value.permissions.filter((p): p is string => typeof p === 'string') : [],
  };
}

/** The working list from GET "/roles": every readable role, in role order. Null when not a list. */
export function readRoleList(body: unknown): EditableRole[] | null {
  if (!Array.isArray(body)) return null;
  return builtInRoleOrder(body.map(readEditableRole).filter((r): r is EditableRole => r !== null));
}

/** The grantable identifiers from GET "/permissions", in the server's order. */
export function readPermissionIds(body: unknown): string[] | null {
  return Array.isArray(body) ? body.filter((p): p is string => typeof p === 'string') : null;
}

const BASE_ROLES: readonly BaseRoleName[] = ['owner', 'admin', 'member'];

/** The viewer from GET "/me/permissions"; every part the answer lacks stays at its default. */
export function readViewer(body: unknown): RoleViewer {
  const record = isRecord(body) ? body : {};
  const position = record.highestRolePosition;
  return {
    role: BASE_ROLES.includes(record.role as BaseRoleName) ? (record.role as BaseRoleName) : 'member',
    highestRolePosition: typeof position === 'number' && Number.isInteger(position) ? position : null,
    permissions: new Set(Array.isArray(record.permissions) ? record.permissions.filter((p): p is string => typeof p === 'string') : []),
  };
}

export const NO_VIEWER: RoleViewer = { role: 'member', highestRolePosition: null, permissions: new Set() };

/** The first role that is not one of the two fixed ones, selected when the section opens. */
export function firstEditableRoleId(roles: readonly EditableRole[]): string | null {
  return roles.find((role) => fixedRoleName(role) === null)?.id ?? null;
}

export interface RolePowers {
  recolour: boolean;
  rename: boolean;
  remove: boolean;
  drag: boolean;
  display: boolean;
  permissions: boolean;
}

/** What the viewer may do with the role at `index` of the working list. */
export function rolePowers(roles: readonly EditableRole[], index: number, viewer: RoleViewer): RolePowers {
  const role = roles[index];
  if (!role) return { recolour: false, rename: false, remove: false, drag: false, display: false, permissions: false };
  const ranked = outranks(viewer, index);
  const fixed = fixedRoleName(role) !== null;
  return {
    recolour: ranked,
    rename: ranked && !role.isBuiltIn,
    remove: ranked && !role.isBuiltIn,
    drag: ranked && !fixed,
    display: ranked && !role.isBuiltIn,
    permissions: ranked && !fixed && role.display !== 'cosmetic',
  };
}

/** Whether the permission row may be ticked or unticked: granting needs the viewer to hold it. */
export function canTogglePermission(role: EditableRole, powers: RolePowers, viewer: RoleViewer, id: string): boolean {
  if (!powers.permissions) return false;
  return role.permissions.includes(id) || viewer.permissions.has(id);
}

export type RoleEdit =
  | { kind: 'add'; id: string }
  | { kind: 'remove'; id: string }
  | { kind: 'color'; id: string; color: string }
  | { kind: 'name'; id: string; name: string }
  | { kind: 'display'; id: string; display: RoleDisplay }
  | { kind: 'permission'; id: string; permission: string }
  | { kind: 'move'; from: number; to: number };

/** The working list after one edit. Nothing here reaches the server before the save. */
export function editRoles(roles: readonly EditableRole[], edit: RoleEdit): EditableRole[] {
  const change = (id: string, update: (role: EditableRole) => EditableRole) => roles.map((role) => (role.id === id ? update(role) : role));
  switch (edit.kind) {
    case 'add': {
      const fresh: EditableRole = { id: edit.id, name: NEW_ROLE_NAME, color: DEFAULT_ROLE_COLOR, isBuiltIn: false, display: 'none', permissions: [] };
      const at = Math.max(roles.length - 1, 0);
      return [...roles.slice(0, at), fresh, ...roles.slice(at)];
    }
    case 'remove':
      return roles.filter((role) => role.id !== edit.id);
    case 'color':
      return change(edit.id, (role) => ({ ...role, color: edit.color }));
    case 'name':
      return change(edit.id, (role) => ({ ...role, name: edit.name }));
    case 'display':
      return change(edit.id, (role) => ({ ...role, display: edit.display, permissions: edit.display === 'cosmetic' ? [] : role.permissions }));
    case 'permission':
      return change(edit.id, (role) => ({
        ...role,
        permissions: role.permissions.includes(edit.permission)
          ? role.permissions.filter((p) => p !== edit.permission)
          : [...role.permissions, edit.permission],
      }));
    case 'move': {
      if (edit.from === edit.to || !roles[edit.from] || !roles[edit.to]) return [...roles];
      const next = [...roles];
      const [moved] = next.splice(edit.from, 1);
      next.splice(edit.to, 0, moved!);
      return next;
    }
  }
}

/** The index a drag may end on: a row that is not fixed and that the viewer outranks; else null. */
export function dropTarget(roles: readonly EditableRole[], index: number, viewer: RoleViewer): number | null {
  const role = roles[index];
  if (!role || fixedRoleName(role) !== null || !outranks(viewer, index)) return null;
  return index;
}

/** The first name problem of the list, naming the role, or null when every name can be saved. */
export function saveProblem(roles: readonly EditableRole[]): string | null {
  for (const role of roles) {
    const problem = roleNameProblem(role);
    if (problem !== null) return problem;
  }
  return null;
}

/** The PUT "/roles" body: every role in the working order. */
export function saveBody(roles: readonly EditableRole[]) {
  return roles.map((role) => ({
    id: role.id,
    name: role.isBuiltIn ? role.name : role.name.trim(),
    color: role.color,
    display: role.display,
    permissions: role.display === 'cosmetic' ? [] : [...role.permissions],
  }));
}

/** The store's form of a role list, compared field by field in role order. */
function sameStoreRoles(a: readonly Pick<Role, 'id' | 'name' | 'color' | 'display'>[], b: readonly Pick<Role, 'id' | 'name' | 'color' | 'display'>[]): boolean {
  return a.length === b.length && a.every((r, i) => r.id === b[i]!.id && r.name === b[i]!.name && r.color === b[i]!.color && r.display === b[i]!.display);
}

export interface StoreRolesChange {
  /** The store's roles for the server before and after the change (undefined: none stored). */
  previous: readonly Role[] | undefined;
  next: readonly Role[] | undefined;
  /** What the section last read from or saved to the server. */
  known: readonly EditableRole[];
  /** A save of this section is under way or just answered, and its own echo is still due. */
  echoDue: boolean;
}

/**
 * How the section takes a change of the store's roles for its server ("ROLES_UPDATED" or a
 * fresh GET "/roles" elsewhere): `same` when it brings what the section already knows (the
 * store's first fill, or the echo of its own save); `foreign` when someone else changed the
 * roles, so the open edit is based on an old list and must be reloaded before it is saved.
 * A repeat of the same list also counts as foreign unless the store held none before or the
 * section's own echo is due, because the store drops permissions: a change of permissions
 * alone looks the same there.
 */
export function classifyStoreRolesChange({ previous, next, known, echoDue }: StoreRolesChange): 'same' | 'foreign' {
  if (next === undefined || next.length === 0) return 'same';
  const matches = sameStoreRoles(builtInRoleOrder(next), known);
  if (!matches) return 'foreign';
  return echoDue || previous === undefined || previous.length === 0 ? 'same' : 'foreign';
}
