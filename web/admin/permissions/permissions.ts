// Checks of what the viewer may do on a server, from the permission list the root component
// stored. They only decide what a view offers; the server still refuses what it does not allow.

import { useMyPermissionSet } from '../../foundation/store/useMyPermissionSet';

/** True when the set holds at least one of the identifiers. */
export function hasAnyPermission(set: ReadonlySet<string>, ids: readonly string[]): boolean {
  return ids.some((id) => set.has(id));
}

/** Whether the stored list for the server holds the identifier (false while none is stored). */
export function useHasPermission(serverUrl: string | null | undefined, id: string): boolean {
  return useMyPermissionSet(serverUrl).has(id);
}
