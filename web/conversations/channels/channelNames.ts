// Channel names may repeat; the dialogs only warn when a typed name looks like one in use.

/** Whether the trimmed name equals one of the names, ignoring case. */
export function nameClashes(name: string, existingNames: readonly string[]): boolean {
  const wanted = name.trim().toLowerCase();
  return wanted !== '' && existingNames.some((existing) => existing.toLowerCase() === wanted);
}
