// Which roles are the two fixed built-in ones, the order the server's roles are shown and saved
// in, and who may touch which position. A role is fixed only when the server flags it built in:
// a custom role that merely carries the name "Owner" or "Member" is an ordinary role.

import type { BaseRoleName } from '../../foundation/overlay/MenuOption';
import { BUILT_IN_ROLE_NAMES } from './assignableRole';

export interface RoleIdentity {
  name: string;
  isBuiltIn: boolean;
}

/** "Owner" or "Member" for the two fixed built-in roles; null for every other role. */
export function fixedRoleName(role: RoleIdentity): 'Owner' | 'Member' | null {
  if (!role.isBuiltIn) return null;
  return role.name === 'Owner' || role.name === 'Member' ? role.name : null;
}

function orderKey(role: RoleIdentity): number {
  const fixed = fixedRoleName(role);
  return fixed === 'Owner' ? -1 : fixed === 'Member' ? 1 : 0;
}

/** The server's list with the fixed Owner first and the fixed Member last; the rest keep their order. */
export function builtInRoleOrder<T extends RoleIdentity>(roles: readonly T[]): T[] {
  return roles
    .map((role, index) => ({ role, index }))
    .sort((a, b) => orderKey(a.role) - orderKey(b.role) || a.index - b.index)
    .map((entry) => entry.role);
}

/** What the viewer is on the server, as far as editing roles goes. */
export interface RoleViewer {
  role: BaseRoleName;
  /** Position of the viewer's highest role (Owner at 0); null when the server did not say. */
  highestRolePosition: number | null;
  permissions: ReadonlySet<string>;
}

/** The owner outranks every position; anyone else only the positions below their highest role. */
export function outranks(viewer: RoleViewer, position: number): boolean {
  if (viewer.role === 'owner') return true;
  return viewer.highestRolePosition !== null && viewer.highestRolePosition < position;
}

export const ROLE_NAME_TEXTS = {
  empty: 'A role needs a name.',
  reserved: (name: string) => `“${name}” is the name of a built-in role. Pick another name.`,
} as const;

/**
 * Why a role's name cannot be saved, or null. Built-in roles keep the name the server gave them;
 * a custom role needs a name that is not blank and is not one of the built-in names in any case.
 */
export function roleNameProblem(role: RoleIdentity): string | null {
  if (role.isBuiltIn) return null;
  const name = role.name.trim();
  if (name === '') return ROLE_NAME_TEXTS.empty;
  const reserved = BUILT_IN_ROLE_NAMES.find((n) => n.toLowerCase() === name.toLowerCase());
  return reserved === undefined ? null : ROLE_NAME_TEXTS.reserved(reserved);
}
