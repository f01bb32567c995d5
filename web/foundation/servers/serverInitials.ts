/** The upper-cased first letters of the first two words of a server name. */
export function serverInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== '')
    .slice(0, 2)
    // By code point, so a name starting with an emoji keeps the whole character.
    .map((word) => [...word][0]!.toUpperCase())
    .join('');
}
