// Role colours in message content: only a plain "#rrggbb" ever reaches a style.

import { safeRoleColor } from '../../foundation/schemas/roleColor';

export { safeRoleColor };

/** The colour of the server's role of that name (letter case ignored), when it is safe. */
export function roleMentionColor(roles: readonly { name: string; color: string }[], name: string): string | null {
  const lower = name.toLowerCase();
  const role = roles.find((r) => r.name.toLowerCase() === lower);
  return role ? safeRoleColor(role.color) : null;
}
