// Which roles a role picker offers: every role but the two fixed built-in ones, which the server
// gives and takes by itself.

import type { Role } from '../../foundation/model';

export const BUILT_IN_ROLE_NAMES: readonly string[] = ['Owner', 'Member'];

export function isAssignableRole(role: Pick<Role, 'name' | 'isBuiltIn'>): boolean {
  return !(role.isBuiltIn && BUILT_IN_ROLE_NAMES.includes(role.name));
}
