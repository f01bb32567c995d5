// Role colours come from the server and end up in styles; only a plain "#rrggbb" ever reaches one.
// Anything else could be CSS of its own, such as url(...) that makes the window fetch an address.

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** The colour when it is exactly "#" and six hexadecimal digits, else null. */
export function safeRoleColor(color: unknown): string | null {
  return typeof color === 'string' && HEX_COLOR.test(color) ? color : null;
}

/** The colour when it is safe, else the fallback. */
export function roleColorOr(color: unknown, fallback: string): string {
  return safeRoleColor(color) ?? fallback;
}
