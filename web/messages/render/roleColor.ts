// Role colours come from the server; only a plain "#rrggbb" ever reaches a style.

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** The colour when it is exactly "#" and six hexadecimal digits, else null. */
export function safeRoleColor(color: unknown): string | null {
  return typeof color === 'string' && HEX_COLOR.test(color) ? color : null;
}

/** The colour of the server's role of that name (letter case ignored), when it is safe. */
export function roleMentionColor(roles: readonly { name: string; color: string }[], name: string): string | null {
  const lower = name.toLowerCase();
  const role = roles.find((r) => r.name.toLowerCase() === lower);
  return role ? safeRoleColor(role.color) : null;
}
